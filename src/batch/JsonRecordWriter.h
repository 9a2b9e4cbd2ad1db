#pragma once

#include "batch/BatchOptions.h"
#include "battle/BattleRun.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class RunSummary;

// The version of the result documents' format, their first key; it changes
// whenever a reader of the old documents would misread the new ones.
// Version 2 names a battle's duration "duration_s" everywhere (version 1:
// "duration" in a record, "battle_time" in the totals, averages and
// states); documents of version 1 are still read.
inline constexpr int kResultFormatVersion = 2;

// One battle's entry of a document's "records": its index, seed, duration_s,
// end_reason and counts.
nlohmann::ordered_json battleRecordJson(std::uint64_t index, const BattleRecord& record);

// Writes a run as one JSON document: the format version, the scenario, the run seed, the first
// battle index and the number of battles, then one record per battle as it
// is given (streamed, never held), then the totals, the averages and the end
// reasons of the summary.
class JsonRecordWriter {
public:
    // With `battlesKnown` false (a run that stops at a precision target) the
    // records wait in a temporary file until finish() knows how many
    // battles the run played; the document is then the same as that of a
    // run of exactly that many battles.
    // `extraKeys` (name, JSON text) follow the format version: what marks
    // the kept prefix of an interrupted run, or the battles a merge lacks.
    JsonRecordWriter(std::FILE* out, const BatchOptions& options, std::uint32_t runSeed, bool battlesKnown = true,
                     std::vector<std::pair<std::string, std::string>> extraKeys = {});
    ~JsonRecordWriter();
    JsonRecordWriter(const JsonRecordWriter&) = delete;
    JsonRecordWriter& operator=(const JsonRecordWriter&) = delete;

    void writeRecord(std::uint64_t index, const BattleRecord& record);
    // Closes the document with the summary of the records written.
    void finish(const RunSummary& summary);

private:
    void writeHeader(long long battles);

    std::FILE* out_;
    std::FILE* records_;  // out_, or the temporary file of a deferred header
    std::string waiting_; // the records of a deferred header without a temporary file
    std::string scenario_;
    std::vector<std::pair<std::string, std::string>> extraKeys_;
    std::uint32_t runSeed_;
    long long firstBattle_;
    long long maxSteps_;  // 0: no limit
    bool battlesKnown_;
    bool firstRecord_ = true;
};
