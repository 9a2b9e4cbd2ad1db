#include "batch/BatchRun.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/CompareRun.h"
#include "batch/CsvRecordWriter.h"
#include "batch/ExperimentOutput.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/MergeCommand.h"
#include "batch/PartialResult.h"
#include "batch/ProgressLine.h"
#include "batch/ResultFile.h"
#include "batch/ResultTarget.h"
#include "batch/RunSummary.h"
#include "batch/SweepRun.h"
#include "battle/StepDelay.h"
#include "model/World.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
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

// Resolves the targets of the result options and refuses one file named
// twice, before anything is opened.
bool resolveResults(const BatchOptions& options, std::optional<ResultTarget>& json, std::optional<ResultTarget>& csv)
{
    std::string error;
    if (options.jsonPath && !(json = ResultTarget::resolve(*options.jsonPath, error))) {
        std::cerr << "zarnik-batch: --json: " << error << std::endl;
        return false;
    }
    if (options.csvPath && !(csv = ResultTarget::resolve(*options.csvPath, error))) {
        std::cerr << "zarnik-batch: --csv: " << error << std::endl;
        return false;
    }
    if (json && csv && json->sameFileAs(*csv)) {
        std::cerr << "zarnik-batch: --csv: '" << csv->path << "' is the same file as the --json file '" << json->path
                  << "'" << std::endl;
        return false;
    }
    // Standard output redirected to a file that a result replaces would
    // lose what it carries.
    const bool stdoutCarriesText = options.printsLog() || options.statsOnly ||
                                   (json && json->kind == ResultTarget::Kind::StandardOutput) ||
                                   (csv && csv->kind == ResultTarget::Kind::StandardOutput);
    const auto stdoutTarget = ResultTarget::resolve(kStandardOutputPath, error);
    for (const auto& [option, target] : {std::pair{"--json", &json}, std::pair{"--csv", &csv}}) {
        if (stdoutCarriesText && *target && stdoutTarget && (*target)->kind != ResultTarget::Kind::StandardOutput &&
            (*target)->sameFileAs(*stdoutTarget)) {
            std::cerr << "zarnik-batch: " << option << ": '" << (*target)->path
                      << "' is the file standard output goes to" << std::endl;
            return false;
        }
    }
    return true;
}

// Opens the temporary file of one result option, or says why it cannot.
bool openResult(const char* option, const std::optional<ResultTarget>& target, ResultFile& file)
{
    if (!target)
        return true;
    std::string error;
    if (file.open(*target, error))
        return true;
    if (!InterruptFlag::raised())
        std::cerr << "zarnik-batch: " << option << ": " << error << std::endl;
    return false;
}

// Puts one result in place. A reader that went away is not an error to talk
// about (`brokenPipe` is set instead); anything else is reported.
bool commitResult(const char* option, ResultFile& file, bool& brokenPipe)
{
    if (!file.isOpen())
        return true;
    std::string error;
    if (file.commit(error))
        return true;
    if (file.errorNumber() == EPIPE)
        brokenPipe = true;
    else
        std::cerr << "zarnik-batch: " << option << ": " << error << std::endl;
    return false;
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

// Ctrl-C requests a stop from the moment the run is being prepared until its
// battles are over.
class InterruptScope {
public:
    // A stop also cuts short the step delay the battles are waiting out, on
    // the watcher's thread, as a signal handler may not.
    InterruptScope() { InterruptFlag::install(interruptStepDelays); }
    ~InterruptScope() { InterruptFlag::uninstall(); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

// A plain run; with `resumed`, the run goes on after the battles that
// document kept.
int runPlain(const BatchOptions& options, const ResultDocument* resumed);

// A complete run has replaced its targets: a partial file that an earlier,
// interrupted run left beside them is stale from then on, and resuming it
// would replace the newer result with an older run's.
int removingStalePartials(const BatchOptions& options, int status)
{
    if (status == 0)
        removePartials(options, {});
    return status;
}

// --resume: the interrupted run or sweep goes on; once complete, its partial
// files go.
int resumeBatch(const BatchOptions& given)
{
    auto point = loadResumePoint(given);
    if (!point)
        return kExitWrongInput;
    int status = 0;
    if (point->options.command == BatchOptions::Command::Sweep)
        status = runSweep(point->options, &point->document);
    else if (point->options.command == BatchOptions::Command::Compare)
        status = runCompare(point->options, &point->document);
    else
        status = runPlain(point->options, &point->document);
    if (status == 0)
        removePartials(point->options, *given.resumePath);
    return status;
}

}  // namespace

int runBatch(const BatchOptions& options)
{
    if (options.resumePath)
        return resumeBatch(options);
    if (options.saveScenarioPath)
        return saveScenario(options);
    if (options.command == BatchOptions::Command::Sweep)
        return removingStalePartials(options, runSweep(options));
    if (options.command == BatchOptions::Command::Compare)
        return removingStalePartials(options, runCompare(options));
    if (options.command == BatchOptions::Command::Merge)
        return runMerge(options);
    return removingStalePartials(options, runPlain(options, nullptr));
}

namespace {

int runPlain(const BatchOptions& options, const ResultDocument* resumed)
{
    g_stdout = {};
    clearStepDelayInterrupt();
    InterruptScope interruptible;
    const std::atomic<bool>& stop = InterruptFlag::flag();

    // Every output must be writable before the first battle.
    std::optional<ResultTarget> jsonTarget;
    std::optional<ResultTarget> csvTarget;
    if (!resolveResults(options, jsonTarget, csvTarget))
        return kExitWrongInput;
    ResultFile jsonFile;
    ResultFile csvFile;
    if (!openResult("--json", jsonTarget, jsonFile) || !openResult("--csv", csvTarget, csvFile)) {
        // Stopped while a FIFO waited for its reader.
        const int sig = InterruptFlag::signalNumber();
        return sig > 0 ? 128 + sig : kExitWrongInput;
    }

    const std::atomic<int> stepDelay{options.delayMs};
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
            progress.setCurrentBattle(waitedFor, static_cast<double>(steps) * g_timeStep);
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
        jsonFile.discard();
        csvFile.discard();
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
        jsonFile.discard();
        csvFile.discard();
        return kExitBrokenPipe;
    }
    if (options.maxSteps > 0)
        std::cerr << "battles cut after " << options.maxSteps << " steps: " << summary.cutBattles() << " of "
                  << summary.battles() << std::endl;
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
        jsonFile.discard();
        csvFile.discard();
        if (kept)
            keepCompletedBattles(options, runSeed, summary, *kept);
        const int sig = InterruptFlag::signalNumber();
        return sig > 0 ? 128 + sig : kExitInterrupted;
    }

    if (json)
        json->finish(summary);
    // Standard output and devices first: a reader that goes away there
    // leaves the files as they were.
    struct Result {
        const char* option;
        ResultFile* file;
        bool replacesFile;
    };
    const bool jsonReplaces = jsonTarget && jsonTarget->kind == ResultTarget::Kind::Replace;
    const bool csvReplaces = csvTarget && csvTarget->kind == ResultTarget::Kind::Replace;
    std::vector<Result> results{{"--json", &jsonFile, jsonReplaces}, {"--csv", &csvFile, csvReplaces}};
    std::stable_partition(results.begin(), results.end(), [](const Result& r) { return !r.replacesFile; });
    bool allWritten = logWritten;
    bool brokenPipe = false;
    for (Result& result : results) {
        if (brokenPipe) {
            result.file->discard();
            continue;
        }
        allWritten = commitResult(result.option, *result.file, brokenPipe) && allWritten;
    }
    if (brokenPipe)
        return kExitBrokenPipe;
    return allWritten ? 0 : kExitOutputFailed;
}
}  // namespace
