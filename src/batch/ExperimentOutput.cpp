#include "batch/ExperimentOutput.h"

#include "batch/ExitStatus.h"
#include "batch/InterruptFlag.h"
#include "experiments/ResultFile.h"
#include "experiments/Scenario.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

std::string formatValue(Quantity q, double v)
{
    char text[64];
    const char* format = isShare(q) ? "%.4f" : q == Quantity::MeanDuration ? "%.1f" : "%.3f";
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string formatEstimate(Quantity q, const std::optional<Estimate>& e)
{
    if (!e)
        return "-";
    std::string text = formatValue(q, e->value);
    if (e->ci)
        text += " [" + formatValue(q, e->ci->low) + ", " + formatValue(q, e->ci->high) + "]";
    return text;
}

std::string shortestNumber(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::vector<std::string> summaryLines(const QuantityTally& tally)
{
    std::vector<std::string> lines;
    lines.push_back("SUMMARY: " + std::to_string(tally.battles()) + " battles, 95% intervals");
    for (const Quantity q : kQuantities) {
        char line[256];
        const bool approximate = intervalApproximate(tally.battles()) && tally.estimate(q) && tally.estimate(q)->ci;
        std::snprintf(line, sizeof line, "%-28s %-34s %-24s %s", quantityName(q),
                      formatEstimate(q, tally.estimate(q)).c_str(), quantityMethod(q),
                      approximate ? kFewBattlesWarning : "");
        std::string text = line;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

std::string decimalNumber(double value)
{
    // Plain digits read as the user typed them; beyond this range the
    // fixed form would run to hundreds of digits.
    const double size = std::fabs(value);
    const auto format = size == 0 || (size >= 1e-9 && size < 1e15) ? std::chars_format::fixed : std::chars_format::general;
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, format).ptr;
    return std::string(text, end);
}

std::string precisionReport(const PrecisionTarget& target, std::uint64_t battles, double value,
                            const std::optional<Interval>& ci, bool reached)
{
    std::ostringstream s;
    const std::string wanted = decimalNumber(target.halfWidth);
    s << "--until " << quantityName(target.quantity) << "=" << wanted << ": ";
    s << (reached ? "reached after " : "not reached in ") << battles << " battles";
    if (ci) {
        // The half-width with the digits of the interval's figures, or more
        // where the target itself has more, so that it compares with it.
        const std::string sample = formatValue(target.quantity, 0.0);
        const auto point = sample.find('.');
        int digits = point == std::string::npos ? 0 : static_cast<int>(sample.size() - point - 1);
        if (const auto targetPoint = wanted.find('.'); targetPoint != std::string::npos && wanted.find('e') == std::string::npos)
            digits = std::max(digits, static_cast<int>(wanted.size() - targetPoint - 1));
        char half[64];
        std::snprintf(half, sizeof half, "%.*f", std::min(digits, 12), ci->halfWidthAround(value));
        s << ": " << formatValue(target.quantity, value) << " [" << formatValue(target.quantity, ci->low) << ", "
          << formatValue(target.quantity, ci->high) << "], +-" << half;
    }
    if (!reached)
        s << " (raise --battles to play more)";
    return s.str();
}

bool writeResultText(const char* option, const std::string& path, const std::string& bytes)
{
    ResultFile file;
    std::string error;
    if (file.open(path, error, InPlaceOpen::Wait, &InterruptFlag::raised)) {
        std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
        if (file.commit(error))
            return true;
    }
    std::cerr << "zarnik-batch: " << option << ": " << error << std::endl;
    return false;
}

int writeLines(const std::vector<std::string>& lines)
{
    bool ok = true;
    for (const auto& line : lines) {
        if (!ok)
            break;
        ok = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fputc('\n', stdout) != EOF;
    }
    ok = ok && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (ok)
        return 0;
    if (errno == EPIPE)
        return kExitBrokenPipe;
    std::cerr << "zarnik-batch: cannot write standard output: " << std::strerror(errno) << std::endl;
    return kExitOutputFailed;
}

int saveScenario(const BatchOptions& options)
{
    std::ostringstream text;
    writeScenario(text, options.scenario);
    return writeResultText("--save-scenario", *options.saveScenarioPath, text.str()) ? 0 : kExitWrongInput;
}

std::string padded(const std::string& text, std::size_t width)
{
    std::size_t characters = 0;
    for (const unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

std::vector<std::string> alignedColumns(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? padded(row[i], widths[i] + 2) : row[i];
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
