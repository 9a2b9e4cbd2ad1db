#include "batch/CsvRecordWriter.h"

#include "batch/RunSummary.h"

#include <charconv>
#include <cinttypes>

CsvRecordWriter::CsvRecordWriter(std::FILE* out)
    : out_(out)
{
    std::fputs("index,seed,duration,end_reason,bombs_on_object,raid_planes_downed,defence_planes_downed\n", out_);
}

void CsvRecordWriter::writeRecord(std::uint64_t index, const BattleRecord& record)
{
    // The shortest text that reads back as the same double.
    char duration[32];
    const auto end = std::to_chars(duration, duration + sizeof duration, record.counters.totalBattleTime).ptr;
    *end = '\0';
    std::fprintf(out_, "%" PRIu64 ",%" PRIu32 ",%s,%s,%lld,%lld,%lld\n", index, record.seed, duration,
                 endReasonName(record), record.counters.bombDropsOnObject, record.counters.raidPlanesDowned,
                 record.counters.defencePlanesDowned);
}
