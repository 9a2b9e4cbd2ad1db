#include "batch/BatchRun.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/CsvRecordWriter.h"
#include "batch/ExperimentOutput.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/PartialResult.h"
#include "batch/ProgressLine.h"
#include "batch/RunSession.h"
#include "batch/RunSummary.h"
#include "model/World.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Where the log's writes to standard output stand: a reader that went away
// (EPIPE) stops the run at once; any other failure is reported at the end.
struct StandardOutputState {
    bool failed = false;
    int errorNumber = 0;
    bool readerGone() const { return failed && errorNumber == EPIPE; }
};

StandardOutputState g_stdout;

void writeOut(const std::string& text)
{
    if (g_stdout.failed)
        return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::ferror(stdout)) {
        g_stdout.failed = true;
        g_stdout.errorNumber = errno;
        if (g_stdout.readerGone())
            InterruptFlag::request();
    }
}

bool flushOut()
{
    if (!g_stdout.failed && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        g_stdout.failed = true;
        g_stdout.errorNumber = errno;
    }
    return !g_stdout.failed;
}

// Writes the partial files of an interrupted run: a result document of the
// battles completed, marked as partial, with what --resume needs.
void keepCompletedBattles(const BatchOptions& options, std::uint32_t runSeed, const RunSummary& summary,
                          CompletedBattles& kept)
{
    const auto first = static_cast<std::uint64_t>(options.firstBattle);
    const std::uint64_t n = summary.battles();
    const nlohmann::ordered_json partial = {
        {"command", "run"},
        {"battles_done", {first, first + n}},
        {"battles_wanted", {first, first + static_cast<std::uint64_t>(options.battles)}},
        {"options", resumeOptionsJson(options, runSeed)},
    };
    BatchOptions prefix = options;
    prefix.battles = static_cast<long long>(n);
    std::FILE* text = std::tmpfile();
    if (!text) {
        std::cerr << "zarnik-batch: cannot keep the completed work: " << std::strerror(errno) << std::endl;
        return;
    }
    {
        JsonRecordWriter writer(text, prefix, runSeed, true, {{"partial", partial.dump()}});
        kept.forEach([&](std::uint64_t index, const BattleRecord& record) { writer.writeRecord(index, record); });
        writer.finish(summary);
    }
    std::string bytes;
    std::rewind(text);
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, text)) > 0;)
        bytes.append(buffer, got);
    std::fclose(text);
    keepPartial(options, bytes,
                std::to_string(n) + " of " + std::to_string(options.battles) + " battles completed");
}

}  // namespace

int runPlain(const BatchOptions& options, const ResultDocument* resumed)
{
    g_stdout = {};
    const InterruptScope interruptible;
    const std::atomic<bool>& stop = interruptible.flag();

    // Every output must be writable before the first battle; standard
    // output redirected to a file that a result replaces would lose the log.
    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--csv", options.csvPath);
    if (!results.open(options.printsLog() || options.statsOnly))
        return openFailedStatus();

    const std::atomic<int> stepDelay{options.delayMs};
    const std::uint32_t runSeed = chooseRunSeed(options);

    std::optional<JsonRecordWriter> json;
    if (std::FILE* out = results.stream("--json"))
        json.emplace(out, options, runSeed, !options.until);
    std::optional<CsvRecordWriter> csv;
    if (std::FILE* out = results.stream("--csv"))
        csv.emplace(out, runSeed);
    // What an interrupt keeps for --resume, when there is a file to keep it
    // beside.
    std::optional<CompletedBattles> kept;
    if (!partialPaths(options).empty())
        kept.emplace();

    const bool printLog = options.printsLog();
    const auto total = static_cast<std::uint64_t>(options.battles);
    const auto first = static_cast<std::uint64_t>(options.firstBattle);
    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1, total);
    // With the log on the same terminal, the progress line is taken away
    // while the log is written and put back under it.
    const bool logSharesTerminal = printLog && progress.enabled() && ::isatty(STDOUT_FILENO) == 1;

    RunSummary summary;
    BattleScheduler scheduler(options.jobs);
    // The steps of every battle in flight, by its offset in the window, for
    // the progress line; each on a cache line of its own, as each is written
    // by another worker.
    struct alignas(64) LiveBattle {
        std::atomic<std::uint64_t> index{UINT64_MAX};
        std::atomic<long long> steps{0};
    };
    std::vector<LiveBattle> live(progress.enabled() ? scheduler.window() : 0);
    // The battles stop on Ctrl-C, or once a precision target is met at one
    // of its checkpoints; the battles played past that point are dropped.
    std::atomic<bool> halt{false};
    std::optional<std::uint64_t> targetMetAt;
    auto watchInterrupt = [&] {
        if (stop.load())
            halt = true;
    };
    // Without a target the interrupt flag itself stops the battles, at once.
    const std::atomic<bool>& runStop = options.until ? halt : stop;
    auto play = [&](std::uint64_t index) {
        std::atomic<long long>* steps = nullptr;
        if (!live.empty()) {
            LiveBattle& slot = live[(index - first) % live.size()];
            slot.steps.store(0, std::memory_order_relaxed);
            slot.index.store(index, std::memory_order_release);
            steps = &slot.steps;
        }
        return playBattle(options.scenario, runSeed, index, printLog, runStop, options.maxSteps, &stepDelay, steps);
    };
    auto deliverRecord = [&](std::uint64_t index, const BattleRecord& record) {
        summary.add(record);
        if (csv)
            csv->writeRecord(index, record);
        if (json)
            json->writeRecord(index, record);
        if (kept)
            kept->add(index, record);
        if (options.until && isPrecisionCheckpoint(summary.battles())) {
            const auto e = summary.tally().estimate(options.until->quantity);
            if (e && e->ci && meetsTarget(*options.until, e->value, *e->ci)) {
                targetMetAt = summary.battles();
                halt = true;
            }
        }
    };
    auto deliver = [&](BattleOutcome& outcome) {
        watchInterrupt();
        if (targetMetAt)
            return;
        if (printLog) {
            if (logSharesTerminal)
                progress.clear();
            writeOut(outcome.log);
            if (logSharesTerminal) {
                flushOut();
                progress.draw();
            }
        }
        deliverRecord(outcome.index, outcome.record);
        progress.update(summary.battles());
    };
    // A resumed run takes up its kept battles as if it had just played
    // them; their log went out with the interrupted run.
    std::uint64_t done = 0;
    if (resumed)
        for (const IndexedRecord& r : resumed->records)
            if (!targetMetAt) {
                deliverRecord(r.index, r.record);
                ++done;
            }
    auto tick = [&] {
        watchInterrupt();
        if (!live.empty() && summary.battles() < total) {
            const std::uint64_t waitedFor = first + summary.battles();
            const LiveBattle& slot = live[(waitedFor - first) % live.size()];
            // A battle not started yet has simulated nothing.
            const bool started = slot.index.load(std::memory_order_acquire) == waitedFor;
            const long long steps = started ? slot.steps.load(std::memory_order_relaxed) : 0;
            progress.setCurrentBattle(waitedFor, static_cast<double>(steps) * kTimeStep);
        }
        progress.update(summary.battles());
    };
    progress.draw();
    std::uint64_t played = done + scheduler.run(first + done, total - done, play, deliver, tick, runStop);
    if (targetMetAt)
        played = total;  // complete: the run is the run of the battles up to the target
    // The battles are over: from here a signal removes the temporary files
    // and ends the program.
    InterruptFlag::enterCleanup();
    progress.clear();

    if (g_stdout.readerGone()) {
        // Nobody reads any more: stop quietly, as a pipeline expects.
        results.discard();
        return kExitBrokenPipe;
    }

    if (printLog || options.statsOnly) {
        for (const std::string& line : summary.statisticsLines()) {
            writeOut(line);
            writeOut("\n");
        }
        if (options.summary)
            for (const std::string& line : summaryLines(summary.tally())) {
                writeOut(line);
                writeOut("\n");
            }
    }
    if (options.until && played == total) {
        const auto e = summary.tally().estimate(options.until->quantity);
        std::cerr << "zarnik-batch: "
                  << precisionReport(*options.until, summary.battles(), e ? e->value : 0.0, e ? e->ci : std::nullopt,
                                     targetMetAt.has_value())
                  << std::endl;
    }
    const bool logWritten = flushOut();
    if (g_stdout.readerGone()) {
        results.discard();
        return kExitBrokenPipe;
    }
    reportCutBattles(options.maxSteps, cutOf(summary.cutBattles(), summary.battles()));
    if (summary.stalledBattles() > 0)
        std::cerr << stalledBattlesLine(summary.stalledBattles(), summary.battles()) << std::endl;
    if (!logWritten)
        std::cerr << "zarnik-batch: cannot write standard output: " << std::strerror(g_stdout.errorNumber)
                  << std::endl;

    // A stop signal that came after the last battle still means: replace
    // nothing.
    if (played < total || InterruptFlag::signalNumber() != 0) {
        // Interrupted: no result replaces what was there, and the battles
        // completed are kept beside it for --resume.
        results.discard();
        if (kept)
            keepCompletedBattles(options, runSeed, summary, *kept);
        return interruptedStatus();
    }

    if (json)
        json->finish(summary);
    return results.commitWithStatus(logWritten ? 0 : kExitOutputFailed);
}
