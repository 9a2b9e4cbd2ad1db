#include "batch/JsonRecordWriter.h"

#include "batch/RunSummary.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

Json position(const Point3& p) { return {{"x", p.x}, {"y", p.y}}; }

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

JsonRecordWriter::JsonRecordWriter(std::FILE* out, const BatchOptions& o, std::uint32_t runSeed)
    : out_(out)
{
    Json scenario;
    scenario["object"] = position(o.object);
    scenario["radar"] = position({0, 0, 0});
    scenario["zrk_m"] = position(o.zrkM);
    scenario["zrk_s"] = position(o.zrkS);
    scenario["fighter_base"] = position(o.fighterBase);
    scenario["bomber_base"] = position(o.bomberBase);
    scenario["airfield"] = position(o.airfield);
    scenario["lives"] = {
        {"object", o.lives[0]}, {"radar", o.lives[1]}, {"zrk_m", o.lives[2]},
        {"zrk_s", o.lives[3]},  {"airfield", o.lives[4]},
    };
    put(out_, "{\n  \"scenario\": " + scenario.dump() + ",\n");
    put(out_, "  \"run_seed\": " + std::to_string(runSeed) + ",\n");
    put(out_, "  \"first_battle\": " + std::to_string(o.firstBattle) + ",\n");
    put(out_, "  \"battles\": " + std::to_string(o.battles) + ",\n");
    put(out_, "  \"max_steps\": " + (o.maxSteps > 0 ? std::to_string(o.maxSteps) : std::string("null")) + ",\n");
    put(out_, "  \"records\": [");
}

void JsonRecordWriter::writeRecord(std::uint64_t index, const BattleRecord& record)
{
    const Json r = {
        {"index", index},
        {"seed", record.seed},
        {"duration", record.counters.totalBattleTime},
        {"end_reason", endReasonName(record)},
        {"bombs_on_object", record.counters.bombDropsOnObject},
        {"raid_planes_downed", record.counters.raidPlanesDowned},
        {"defence_planes_downed", record.counters.defencePlanesDowned},
    };
    put(out_, (firstRecord_ ? "\n    " : ",\n    ") + r.dump());
    firstRecord_ = false;
}

void JsonRecordWriter::finish(const RunSummary& summary)
{
    put(out_, firstRecord_ ? "],\n" : "\n  ],\n");
    put(out_, "  \"totals\": " + summary.totalsJson().dump() + ",\n");
    put(out_, "  \"averages\": " + summary.averagesJson().dump() + ",\n");
    put(out_, "  \"end_reasons\": " + summary.endReasonsJson().dump() + "\n}\n");
}
