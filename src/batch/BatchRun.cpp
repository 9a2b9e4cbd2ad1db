#include "batch/BatchRun.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/CompareRun.h"
#include "batch/CsvRecordWriter.h"
#include "batch/ExperimentOutput.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/ProgressLine.h"
#include "batch/ResultFile.h"
#include "batch/RunSummary.h"
#include "batch/SweepRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Opens the temporary file of one result option, or says why it cannot.
bool openResult(const char* option, const std::optional<std::string>& path, ResultFile& file)
{
    if (!path)
        return true;
    std::string error;
    if (file.open(*path, error))
        return true;
    std::cerr << "zarnik-batch: " << option << ": " << error << std::endl;
    return false;
}

bool commitResult(const char* option, ResultFile& file)
{
    if (!file.isOpen())
        return true;
    std::string error;
    if (file.commit(error))
        return true;
    std::cerr << "zarnik-batch: " << option << ": " << error << std::endl;
    return false;
}

// Ctrl-C requests a stop from the moment the run is being prepared until its
// battles are over.
class InterruptScope {
public:
    InterruptScope() { InterruptFlag::install(); }
    ~InterruptScope() { InterruptFlag::uninstall(); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

}  // namespace

int runBatch(const BatchOptions& options)
{
    if (options.saveScenarioPath)
        return saveScenario(options);
    if (options.command == BatchOptions::Command::Sweep)
        return runSweep(options);
    if (options.command == BatchOptions::Command::Compare)
        return runCompare(options);

    std::optional<InterruptScope> interruptible;
    interruptible.emplace();
    const std::atomic<bool>& stop = InterruptFlag::flag();

    // Every output must be writable before the first battle.
    ResultFile jsonFile;
    ResultFile csvFile;
    if (!openResult("--json", options.jsonPath, jsonFile) || !openResult("--csv", options.csvPath, csvFile))
        return kExitWrongInput;

    applyScenario(options);
    std::uint32_t runSeed = 0;
    if (options.seed) {
        runSeed = *options.seed;
    } else {
        runSeed = static_cast<std::uint32_t>(std::time(nullptr));
        std::cerr << "seed: " << runSeed << std::endl;
    }

    std::optional<JsonRecordWriter> json;
    if (jsonFile.isOpen())
        json.emplace(jsonFile.stream(), options, runSeed, !options.until);
    std::optional<CsvRecordWriter> csv;
    if (csvFile.isOpen())
        csv.emplace(csvFile.stream());

    const bool printLog = options.printsLog();
    const auto total = static_cast<std::uint64_t>(options.battles);
    const auto first = static_cast<std::uint64_t>(options.firstBattle);
    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1, total);
    // With the log on the same terminal, the progress line is taken away
    // while the log is written and put back under it.
    const bool logSharesTerminal = printLog && progress.enabled() && ::isatty(STDOUT_FILENO) == 1;

    RunSummary summary;
    BattleScheduler scheduler(options.jobs);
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
    auto play = [&](std::uint64_t index) { return playBattle(runSeed, index, printLog, runStop); };
    auto deliver = [&](BattleOutcome& outcome) {
        watchInterrupt();
        if (targetMetAt)
            return;
        if (printLog) {
            if (logSharesTerminal)
                progress.clear();
            writeOut(outcome.log);
            if (logSharesTerminal) {
                std::fflush(stdout);
                progress.draw();
            }
        }
        summary.add(outcome.record);
        if (csv)
            csv->writeRecord(outcome.index, outcome.record);
        if (json)
            json->writeRecord(outcome.index, outcome.record);
        progress.update(summary.battles());
        if (options.until && isPrecisionCheckpoint(summary.battles())) {
            const auto e = summary.tally().estimate(options.until->quantity);
            if (e && e->ci && meetsTarget(*options.until, e->value, *e->ci)) {
                targetMetAt = summary.battles();
                halt = true;
            }
        }
    };
    auto tick = [&] {
        watchInterrupt();
        progress.update(summary.battles());
    };
    progress.draw();
    std::uint64_t played = scheduler.run(first, total, play, deliver, tick, runStop);
    if (targetMetAt)
        played = total;  // complete: the run is the run of the battles up to the target
    interruptible.reset();
    progress.clear();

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
    const bool logWritten = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!logWritten)
        std::cerr << "zarnik-batch: cannot write standard output: " << std::strerror(errno) << std::endl;

    if (played < total) {
        // Interrupted: no result replaces what was there.
        jsonFile.discard();
        csvFile.discard();
        return kExitInterrupted;
    }

    if (json)
        json->finish(summary);
    const bool jsonWritten = commitResult("--json", jsonFile);
    const bool csvWritten = commitResult("--csv", csvFile);
    return logWritten && jsonWritten && csvWritten ? 0 : kExitOutputFailed;
}
