/*
 * Writes a run's JSON document piece by piece, laying out the outer object by hand and leaving the
 * inner values to the JSON library. With the number of battles known, the constructor writes the
 * header and records go straight to the output. Otherwise they wait in a temporary file, or in
 * memory if none can be made, and finish() writes the header and copies them behind it. The calls
 * are writeRecord() per battle, then finish() once; the destructor does not close the document.
 */
#include "batch/JsonRecordWriter.h"

#include "batch/RunSummary.h"
#include "experiments/Scenario.h"

#include <string>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

JsonRecordWriter::JsonRecordWriter(std::FILE* out, const BatchOptions& o, std::uint32_t runSeed, bool battlesKnown,
                                   std::vector<std::pair<std::string, std::string>> extraKeys)
    : out_(out), records_(out), scenario_(scenarioToJson(o.scenario).dump()), extraKeys_(std::move(extraKeys)),
      runSeed_(runSeed),
      firstBattle_(o.firstBattle), maxSteps_(o.maxSteps), battlesKnown_(battlesKnown)
{
    if (battlesKnown_) {
        writeHeader(o.battles);
    } else {
        records_ = std::tmpfile();  // null: the records wait in memory instead
    }
}

JsonRecordWriter::~JsonRecordWriter()
{
    // Only the temporary file is closed here; out_ stays open for the caller.
    if (records_ && records_ != out_)
        std::fclose(records_);
}

void JsonRecordWriter::writeHeader(long long battles)
{
    put(out_, "{\n  \"format_version\": " + std::to_string(kResultFormatVersion) + ",\n");
    // Both parts go in as they are, so the name must need no escaping and the value must already
    // be JSON text.
    for (const auto& [name, json] : extraKeys_)
        put(out_, "  \"" + name + "\": " + json + ",\n");
    put(out_, "  \"scenario\": " + scenario_ + ",\n");
    put(out_, "  \"run_seed\": " + std::to_string(runSeed_) + ",\n");
    put(out_, "  \"first_battle\": " + std::to_string(firstBattle_) + ",\n");
    put(out_, "  \"battles\": " + std::to_string(battles) + ",\n");
    put(out_, "  \"max_steps\": " + (maxSteps_ > 0 ? std::to_string(maxSteps_) : std::string("null")) + ",\n");
    put(out_, "  \"records\": [");
}

nlohmann::ordered_json battleRecordJson(std::uint64_t index, const BattleRecord& record)
{
    return {
        {"index", index},
        {"seed", record.seed},
        {"duration_s", record.counters.totalBattleTime},
        {"end_reason", endReasonName(record)},
        {"bombs_on_object", record.counters.bombDropsOnObject},
        {"raid_planes_downed", record.counters.raidPlanesDowned},
        {"defence_planes_downed", record.counters.defencePlanesDowned},
    };
}

void JsonRecordWriter::writeRecord(std::uint64_t index, const BattleRecord& record)
{
    // The separator stands before a record, so no record needs to know whether it is the last, and
    // waiting records can be copied later unchanged.
    const std::string text = (firstRecord_ ? "\n    " : ",\n    ") + battleRecordJson(index, record).dump();
    if (records_)
        put(records_, text);
    else
        waiting_ += text;
    firstRecord_ = false;
}

void JsonRecordWriter::finish(const RunSummary& summary)
{
    if (!battlesKnown_) {
        writeHeader(static_cast<long long>(summary.battles()));
        if (records_) {
            // C requires a repositioning between writing to a stream and reading from it.
            std::rewind(records_);
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, records_)) > 0;)
                std::fwrite(buffer, 1, n, out_);
        } else {
            put(out_, waiting_);
        }
    }
    // Without records the bracket closes on the line that opened it, giving an empty array.
    put(out_, firstRecord_ ? "],\n" : "\n  ],\n");
    put(out_, "  \"totals\": " + summary.totalsJson().dump() + ",\n");
    put(out_, "  \"averages\": " + summary.averagesJson().dump() + ",\n");
    put(out_, "  \"end_reasons\": " + summary.endReasonsJson().dump() + "\n}\n");
}
