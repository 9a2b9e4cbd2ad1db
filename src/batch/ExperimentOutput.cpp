#include "batch/ExperimentOutput.h"

#include "batch/BatchRun.h"
#include "batch/InterruptFlag.h"
#include "batch/ResultFile.h"
#include "batch/ResultTarget.h"
#include "experiments/Scenario.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <ctime>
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
    if (file.open(path, error)) {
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

int interruptedStatus()
{
    const int sig = InterruptFlag::signalNumber();
    return sig > 0 ? 128 + sig : kExitInterrupted;
}

int saveScenario(const BatchOptions& options)
{
    std::ostringstream text;
    writeScenario(text, options.scenario);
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

struct ResultSet::Entry {
    const char* option;
    std::string path;
    std::optional<ResultTarget> target;
    ResultFile file;
};

ResultSet::ResultSet() = default;
ResultSet::~ResultSet() = default;

void ResultSet::add(const char* option, const std::optional<std::string>& path)
{
    if (!path)
        return;
    auto entry = std::make_unique<Entry>();
    entry->option = option;
    entry->path = *path;
    entries_.push_back(std::move(entry));
}

bool ResultSet::open(bool stdoutCarriesText)
{
    std::string error;
    const auto stdoutTarget = ResultTarget::resolve(kStandardOutputPath, error);
    for (auto& e : entries_) {
        e->target = ResultTarget::resolve(e->path, error);
        if (!e->target) {
            std::cerr << "zarnik-batch: " << e->option << ": " << error << std::endl;
            return false;
        }
        if (stdoutCarriesText && stdoutTarget && e->target->kind != ResultTarget::Kind::StandardOutput &&
            e->target->sameFileAs(*stdoutTarget)) {
            std::cerr << "zarnik-batch: " << e->option << ": '" << e->path << "' is the file standard output goes to"
                      << std::endl;
            return false;
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const auto& a = *entries_[j];
            const auto& b = *entries_[i];
            const bool bothStdout = a.target->kind == ResultTarget::Kind::StandardOutput &&
                                    b.target->kind == ResultTarget::Kind::StandardOutput;
            if (bothStdout || a.target->sameFileAs(*b.target)) {
                std::cerr << "zarnik-batch: " << b.option << ": '" << b.path << "' is the same file as the " << a.option
                          << " file '" << a.path << "'" << std::endl;
                return false;
            }
        }
    for (auto& e : entries_)
        if (!e->file.open(*e->target, error)) {
            std::cerr << "zarnik-batch: " << e->option << ": " << error << std::endl;
            return false;
        }
    return true;
}

std::FILE* ResultSet::stream(const char* option) const
{
    for (const auto& e : entries_)
        if (std::string(e->option) == option)
            return e->file.stream();
    return nullptr;
}

void ResultSet::discard()
{
    for (auto& e : entries_)
        e->file.discard();
}

bool ResultSet::commit(bool& brokenPipe)
{
    brokenPipe = false;
    std::vector<Entry*> order;
    for (auto& e : entries_)
        if (e->target->kind != ResultTarget::Kind::Replace)
            order.push_back(e.get());
    for (auto& e : entries_)
        if (e->target->kind == ResultTarget::Kind::Replace)
            order.push_back(e.get());
    bool all = true;
    for (Entry* e : order) {
        if (brokenPipe) {
            e->file.discard();
            continue;
        }
        std::string error;
        if (e->file.commit(error))
            continue;
        all = false;
        if (e->file.errorNumber() == EPIPE)
            brokenPipe = true;
        else
            std::cerr << "zarnik-batch: " << e->option << ": " << error << std::endl;
    }
    return all;
}
