#include "batch/BatchRun.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/CsvRecordWriter.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/ProgressLine.h"
#include "batch/ResultFile.h"
#include "batch/RunSummary.h"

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
        json.emplace(jsonFile.stream(), options, runSeed);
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
    auto play = [&](std::uint64_t index) { return playBattle(runSeed, index, printLog, stop); };
    auto deliver = [&](BattleOutcome& outcome) {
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
    };
    auto tick = [&] { progress.update(summary.battles()); };
    progress.draw();
    const std::uint64_t played = scheduler.run(first, total, play, deliver, tick, stop);
    interruptible.reset();
    progress.clear();

    if (printLog || options.statsOnly) {
        for (const std::string& line : summary.statisticsLines()) {
            writeOut(line);
            writeOut("\n");
        }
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
