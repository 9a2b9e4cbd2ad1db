#pragma once

#include "batch/BatchOptions.h"
#include "batch/ExitStatus.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What every command of zarnik-batch shares from its first step to its exit
// status: the stop signals, the result files, the run seed.

// Ctrl-C, SIGTERM and SIGHUP request a stop from the moment a command starts
// until it ends; a stop also cuts short the step delay the battles are
// waiting out.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // The flag a stop request sets.
    const std::atomic<bool>& flag() const;
};

// The exit status of a command stopped by a signal or by the program.
int interruptedStatus();

// The exit status when ResultSet::open() failed: wrong input, or a stop
// while a FIFO waited for its reader.
int openFailedStatus();

// The run seed: --seed, or the calendar second, which is then printed on
// standard error so that the run can be repeated.
std::uint32_t chooseRunSeed(const BatchOptions& options);

// After the statistics, under a step limit (`maxSteps` > 0), standard error
// says how many battles were cut at it: "battles cut after N steps: " and
// `counts` ("C of B", or per scenario, or over all cells).
void reportCutBattles(long long maxSteps, const std::string& counts);
std::string cutOf(std::uint64_t cut, std::uint64_t battles);

// The result files of a command (--json, --csv, --heatmap): the targets are
// resolved and opened before any battle, one file named by two options is
// refused, and the files are put in place together at the end.
//
// The rule for stops at the end: until the results start going into place
// (standard output and devices written, every temporary file complete), a
// stop replaces no file. Once the renames begin, all of them are done
// (they take microseconds) and no signal stops the program any more: it
// ends with the status of what was done, so a status of 0 means every
// result is the new one, and a stop status means none is.
class ResultSet {
public:
    ResultSet();
    ~ResultSet();
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Asks for the result of `option` when `path` is set.
    void add(const char* option, const std::optional<std::string>& path);
    // False after a one-line message on standard error (none for a stop
    // while a FIFO waited for its reader; interruptedStatus() then). With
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
    // commit() and the exit status of a command whose own outputs (the
    // log, a table) ended with `status`.
    int commitWithStatus(int status);

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries_;
};
