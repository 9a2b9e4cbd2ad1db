#pragma once

#include "batch/BatchOptions.h"
#include "experiments/PrecisionTarget.h"
#include "experiments/Quantity.h"

#include <cstdio>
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
// `value` in plain decimal digits (0.0001, not 1e-04), shortest that reads
// back exactly; very small and very large values keep an exponent.
std::string decimalNumber(double value);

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

// --save-scenario: writes the scenario the options describe; the exit status.
int saveScenario(const BatchOptions& options);

// Pads `text` with blanks on the right to `width` characters (UTF-8 aware).
std::string padded(const std::string& text, std::size_t width);

// The rows of a table as lines, each column padded to its widest cell and
// two blanks, no blank at a line's end.
std::vector<std::string> alignedColumns(const std::vector<std::vector<std::string>>& rows);
