#pragma once

#include "batch/BatchOptions.h"
#include "batch/ResultDocument.h"
#include "battle/BattleRun.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The options of a run or sweep as its partial file keeps them, so that
// --resume needs no others. Result targets that all lie in one directory
// (beside the partial files) are kept by their names, to be found beside the
// partial file wherever it is resumed; others as absolute paths.
nlohmann::ordered_json resumeOptionsJson(const BatchOptions& options, std::uint32_t runSeed);
// Throws std::exception when `json` is not such a block.
BatchOptions resumeOptionsFromJson(const nlohmann::ordered_json& json);

// The battles a run has completed, in index order, kept aside in an
// anonymous temporary file (in memory where none can be made), so that an
// interrupt can write them out however long the run was.
class CompletedBattles {
public:
    CompletedBattles();
    ~CompletedBattles();
    CompletedBattles(const CompletedBattles&) = delete;
    CompletedBattles& operator=(const CompletedBattles&) = delete;

    void add(std::uint64_t index, const BattleRecord& record);
    // Calls `f` for every battle added, in order.
    void forEach(const std::function<void(std::uint64_t, const BattleRecord&)>& f);

private:
    struct Entry {
        std::uint64_t index;
        BattleRecord record;
    };
    std::FILE* spool_;
    std::vector<Entry> inMemory_;
};

// The partial file beside a result target: the target's name + ".partial",
// the name shortened first where the two would exceed the longest name a
// file system takes (NAME_MAX).
std::string partialPathOf(const std::string& target);

// The partial file of each --json, --csv and --records target of `options`
// that is a file (not standard output, not a device).
std::vector<std::string> partialPaths(const BatchOptions& options);

// Writes `text` to every partial file of `options`, each through a
// temporary file that replaces it whole, and says on standard error what was
// kept (`kept`, e.g. "120 of 1000 battles") and how to go on. Returns false
// when a file could not be written (said too).
bool keepPartial(const BatchOptions& options, const std::string& text, const std::string& kept);

// After a run has completed: removes its partial files and, for a resumed
// run, the one it was resumed from (empty: none).
void removePartials(const BatchOptions& options, const std::string& resumedFrom);

// Makes the result targets that `options` kept by their names alone paths
// beside the partial file at `path`; the one-line message when a kept
// absolute target's directory is gone.
std::optional<std::string> resolveKeptTargets(BatchOptions& options, const std::string& path);

// What --resume goes on with: the interrupted run's options (with the --jobs
// given now) and what it had kept.
struct ResumePoint {
    BatchOptions options;
    ResultDocument document;
};

// Reads the partial file of `given.resumePath`. Options given besides
// --resume and --jobs must be those of the interrupted run. On wrong input
// prints one line on standard error and returns nullopt.
std::optional<ResumePoint> loadResumePoint(const BatchOptions& given);
