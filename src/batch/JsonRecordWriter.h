#pragma once

#include "batch/BatchOptions.h"
#include "battle/BattleRun.h"

#include <cstdint>
#include <cstdio>

class RunSummary;

// Writes a run as one JSON document: the scenario, the run seed, the first
// battle index and the number of battles, then one record per battle as it
// is given (streamed, never held), then the totals, the averages and the end
// reasons of the summary.
class JsonRecordWriter {
public:
    JsonRecordWriter(std::FILE* out, const BatchOptions& options, std::uint32_t runSeed);

    void writeRecord(std::uint64_t index, const BattleRecord& record);
    // Closes the document with the summary of the records written.
    void finish(const RunSummary& summary);

private:
    std::FILE* out_;
    bool firstRecord_ = true;
};
