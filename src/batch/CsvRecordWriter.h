#pragma once

#include "battle/BattleRun.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes per-battle records as CSV in long format: a header row, then one
// row per battle in the order they are given. Every row starts with the run
// seed; an experiment over several scenarios (a sweep's cells, a design's
// points) adds the scenario's number and its varied values, so that each row
// says which battle of which scenario it is:
//
//   run_seed[,POINT,NAME...],index,seed,duration_s,end_reason,bombs_on_object,raid_planes_downed,defence_planes_downed
class CsvRecordWriter {
public:
    // A plain run's records: the run seed, then the battle's own columns.
    CsvRecordWriter(std::FILE* out, std::uint32_t runSeed);
    // Records of several scenarios: `pointColumn` names the scenario's
    // number ("cell"), `valueNames` the varied values given with each row.
    CsvRecordWriter(std::FILE* out, std::uint32_t runSeed, std::string pointColumn, std::vector<std::string> valueNames);

    void writeRecord(std::uint64_t index, const BattleRecord& record);
    // A battle of scenario `point`, whose varied values are `values` (one
    // for each of the value names).
    void writeRecord(std::uint64_t point, const std::vector<double>& values, std::uint64_t index,
                     const BattleRecord& record);

private:
    void writeHeader(const std::string& pointColumn, const std::vector<std::string>& valueNames);
    void writeBattle(std::uint64_t index, const BattleRecord& record);

    std::FILE* out_;
    std::uint32_t runSeed_;
};
