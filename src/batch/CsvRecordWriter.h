#pragma once

#include "battle/BattleRun.h"

#include <cstdint>
#include <cstdio>

// Writes per-battle records as CSV: a header row, then one row per battle
// in the order they are given.
class CsvRecordWriter {
public:
    explicit CsvRecordWriter(std::FILE* out);

    void writeRecord(std::uint64_t index, const BattleRecord& record);

private:
    std::FILE* out_;
};
