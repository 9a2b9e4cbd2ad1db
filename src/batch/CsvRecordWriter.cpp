#include "batch/CsvRecordWriter.h"

#include "batch/ExperimentOutput.h"
#include "batch/RunSummary.h"

#include <cinttypes>

CsvRecordWriter::CsvRecordWriter(std::FILE* out, std::uint32_t runSeed)
    : CsvRecordWriter(out, runSeed, std::string(), {})
{
}

CsvRecordWriter::CsvRecordWriter(std::FILE* out, std::uint32_t runSeed, std::string pointColumn,
                                 std::vector<std::string> valueNames)
    : out_(out), runSeed_(runSeed)
{
    writeHeader(pointColumn, valueNames);
}

void CsvRecordWriter::writeHeader(const std::string& pointColumn, const std::vector<std::string>& valueNames)
{
    std::string header = "run_seed";
    if (!pointColumn.empty())
        header += "," + pointColumn;
    for (const std::string& name : valueNames)
        header += "," + name;
    header += ",index,seed,duration_s,end_reason,bombs_on_object,raid_planes_downed,defence_planes_downed\n";
    std::fputs(header.c_str(), out_);
}

void CsvRecordWriter::writeRecord(std::uint64_t index, const BattleRecord& record)
{
    std::fprintf(out_, "%" PRIu32 ",", runSeed_);
    writeBattle(index, record);
}

void CsvRecordWriter::writeRecord(std::uint64_t point, const std::vector<double>& values, std::uint64_t index,
                                  const BattleRecord& record)
{
    std::string lead = std::to_string(runSeed_) + "," + std::to_string(point);
    for (const double v : values)
        lead += "," + shortestNumber(v);
    std::fputs((lead + ",").c_str(), out_);
    writeBattle(index, record);
}

void CsvRecordWriter::writeBattle(std::uint64_t index, const BattleRecord& record)
{
    std::fprintf(out_, "%" PRIu64 ",%" PRIu32 ",%s,%s,%lld,%lld,%lld\n", index, record.seed,
                 shortestNumber(record.counters.totalBattleTime).c_str(), endReasonName(record),
                 record.counters.bombDropsOnObject, record.counters.raidPlanesDowned,
                 record.counters.defencePlanesDowned);
}
