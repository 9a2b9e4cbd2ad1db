#include "batch/ExperimentOutput.h"

#include "batch/BatchRun.h"
#include "batch/ResultFile.h"
#include "experiments/Scenario.h"

#include <charconv>
#include <ctime>
#include <cstdio>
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
        std::snprintf(line, sizeof line, "%-28s %-34s %s", quantityName(q), formatEstimate(q, tally.estimate(q)).c_str(),
                      quantityMethod(q));
        std::string text = line;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

std::string precisionReport(const PrecisionTarget& target, std::uint64_t battles, double value,
                            const std::optional<Interval>& ci, bool reached)
{
    std::ostringstream s;
    s << "--until " << quantityName(target.quantity) << "=" << shortestNumber(target.halfWidth) << ": ";
    s << (reached ? "reached after " : "not reached in ") << battles << " battles";
    if (ci) {
        s << ": " << formatValue(target.quantity, value) << " [" << formatValue(target.quantity, ci->low) << ", "
          << formatValue(target.quantity, ci->high) << "], +-" << shortestNumber(ci->halfWidthAround(value));
    }
    if (!reached)
        s << " (raise --battles to play more)";
    return s.str();
}

bool writeResultText(const char* option, const std::string& path, const std::string& bytes)
{
    ResultFile file;
    std::string error;
    if (file.open(path, error)) {
        std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
        if (file.commit(error))
            return true;
    }
    std::cerr << "zarnik-batch: " << option << ": " << error << std::endl;
    return false;
}

int saveScenario(const BatchOptions& options)
{
    std::ostringstream text;
    writeScenario(text, options.scenario());
    return writeResultText("--save-scenario", *options.saveScenarioPath, text.str()) ? 0 : kExitWrongInput;
}

std::uint32_t chooseRunSeed(const BatchOptions& options)
{
    if (options.seed)
        return *options.seed;
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::cerr << "seed: " << seed << std::endl;
    return seed;
}

std::string padded(const std::string& text, std::size_t width)
{
    std::size_t characters = 0;
    for (const unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return characters >= width ? text : text + std::string(width - characters, ' ');
}
