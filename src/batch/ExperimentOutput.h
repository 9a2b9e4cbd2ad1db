#pragma once

#include "batch/BatchOptions.h"
#include "experiments/PrecisionTarget.h"
#include "experiments/Quantity.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A quantity's value as the tables print it: shares with four decimals,
// means of counts with three, durations in seconds with one.
std::string formatValue(Quantity quantity, double value);
// "0.8500 [0.8054, 0.8860]"; "-" without battles.
std::string formatEstimate(Quantity quantity, const std::optional<Estimate>& estimate);

// The shortest decimal text that reads back as the same double.
std::string shortestNumber(double value);

// The table of --summary: the number of battles, then every quantity with
// its value, 95% interval and the interval's method.
std::vector<std::string> summaryLines(const QuantityTally& tally);

// The line for standard error after a run with a precision target: whether
// the target was reached, after how many battles, with the interval reached.
std::string precisionReport(const PrecisionTarget& target, std::uint64_t battles, double value,
                            const std::optional<Interval>& ci, bool reached);

// Writes `bytes` to `path` ("-": standard output) through a result file, so
// that the target appears only complete. On failure says so on standard
// error, naming the option, and returns false.
bool writeResultText(const char* option, const std::string& path, const std::string& bytes);

// Writes the lines to standard output; the exit status for what went wrong
// (kExitBrokenPipe for a reader that went away, kExitOutputFailed after a
// message), or 0.
int writeLines(const std::vector<std::string>& lines);

// The exit status of a run stopped by a signal or Ctrl-C.
int interruptedStatus();

// --save-scenario: writes the scenario the options describe; the exit status.
int saveScenario(const BatchOptions& options);

// The run seed: --seed, or the calendar second, which is then printed on
// standard error so that the run can be repeated.
std::uint32_t chooseRunSeed(const BatchOptions& options);

// Pads `text` with blanks on the right to `width` characters (UTF-8 aware).
std::string padded(const std::string& text, std::size_t width);

// The result files of an experiment command (--json, --csv, --heatmap): the
// targets are resolved and opened before any battle, one file named by two
// options is refused, and the files are put in place together at the end.
class ResultSet {
public:
    ResultSet();
    ~ResultSet();
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Asks for the result of `option` when `path` is set.
    void add(const char* option, const std::optional<std::string>& path);
    // False after a one-line message on standard error. With
    // `stdoutCarriesText`, a target that is the file standard output goes to
    // is refused too, since replacing it would lose that text.
    bool open(bool stdoutCarriesText);
    // The stream of `option`'s temporary file; null when not asked for.
    std::FILE* stream(const char* option) const;
    // Leaves every target as it was.
    void discard();
    // Puts every result in place, standard output and devices first. False
    // when one could not be written (said on standard error), or when a
    // reader went away (`brokenPipe`, said nowhere).
    bool commit(bool& brokenPipe);

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries_;
};
