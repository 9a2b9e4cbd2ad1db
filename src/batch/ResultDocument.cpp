#include "batch/ResultDocument.h"

#include "experiments/Scenario.h"
#include "experiments/Sweep.h"

#include <fstream>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

// The counters of one battle with end reason `name`.
void setEndReason(BattleRecord& r, std::string_view name)
{
    r.completed = true;
    if (name == "radar") {
        r.reason = EndReason::RadarLoss;
        r.counters.endsByRadarLoss = 1;
    } else if (name == "object") {
        r.reason = EndReason::ObjectLoss;
        r.counters.endsByObjectLoss = 1;
    } else if (name == "defence") {
        r.reason = EndReason::DefenceLoss;
        r.counters.endsByDefenceLoss = 1;
    } else if (name == "raid") {
        r.reason = EndReason::RaidLoss;
        r.counters.endsByRaidLoss = 1;
    } else if (name == "cut") {
        r.cut = true;
    } else if (name == "stalled") {
        r.stalled = true;
    } else {
        throw std::invalid_argument("unknown end reason '" + std::string(name) + "'");
    }
}

}  // namespace

bool ResultDocument::isSweep() const { return header.value("command", std::string()) == "sweep"; }

bool ResultDocument::isComparison() const { return header.value("command", std::string()) == "compare"; }

bool ResultDocument::isPartial() const { return header.contains("partial"); }

int ResultDocument::formatVersion() const
{
    const auto it = header.find("format_version");
    return it != header.end() && it->is_number_integer() ? it->get<int>() : 0;
}

IndexedRecord recordFromJson(const Json& entry)
{
    IndexedRecord r;
    r.index = entry.at("index").get<std::uint64_t>();
    r.record.seed = entry.at("seed").get<std::uint32_t>();
    r.record.counters.totalBattleTime = entry.at("duration").get<double>();
    setEndReason(r.record, entry.at("end_reason").get<std::string>());
    r.record.counters.bombDropsOnObject = entry.at("bombs_on_object").get<long long>();
    r.record.counters.raidPlanesDowned = entry.at("raid_planes_downed").get<long long>();
    r.record.counters.defencePlanesDowned = entry.at("defence_planes_downed").get<long long>();
    return r;
}

ResultDocument readResultDocument(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ResultDocumentError(path + ": cannot be read");
    ResultDocument doc;
    doc.path = path;
    std::string key;      // the top-level key being read
    std::string failure;  // what was wrong with a record
    // Each entry of "records" is turned into a record when it is complete
    // and then dropped from the tree.
    const Json::parser_callback_t keepRecordsAside = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key)
            key = parsed.get<std::string>();
        if (depth == 2 && key == "records" && event == Json::parse_event_t::object_end && failure.empty()) {
            try {
                doc.records.push_back(recordFromJson(parsed));
            } catch (const std::exception& e) {
                failure = "record " + std::to_string(doc.records.size()) + ": " + e.what();
            }
            return false;
        }
        return true;
    };
    try {
        doc.header = Json::parse(in, keepRecordsAside);
    } catch (const Json::exception& e) {
        throw ResultDocumentError(path + ": not a result document written by --json (" + e.what() + ")");
    }
    if (!failure.empty())
        throw ResultDocumentError(path + ": " + failure);
    // A comparison's document, which holds two scenarios, is read only as
    // what an interrupted comparison kept.
    const bool keptComparison = doc.header.is_object() && doc.isComparison() && doc.isPartial();
    if (!doc.header.is_object() || !doc.header.contains("format_version") ||
        !(doc.header.contains("scenario") || keptComparison) || !doc.header.contains("run_seed"))
        throw ResultDocumentError(path + ": not a result document written by --json");
    if (!doc.isSweep() && !keptComparison && doc.header.contains("command"))
        throw ResultDocumentError(path + ": a '" + doc.header["command"].dump() +
                                  "' document; only plain runs and sweeps are merged or resumed");
    return doc;
}

BatchOptions optionsOfDocument(const ResultDocument& doc)
{
    const Json& h = doc.header;
    BatchOptions o;
    o.scenario = parseScenario(h.at("scenario").dump(), doc.path);
    o.seed = h.at("run_seed").get<std::uint32_t>();
    o.battles = h.at("battles").get<long long>();
    const auto maxSteps = h.find("max_steps");
    o.maxSteps = maxSteps != h.end() && !maxSteps->is_null() ? maxSteps->get<long long>() : 0;
    if (doc.isSweep()) {
        o.command = BatchOptions::Command::Sweep;
        for (const auto& axis : h.at("varied")) {
            const auto parameter = sweepParameterFromName(axis.at("name").get<std::string>());
            if (!parameter)
                throw std::invalid_argument("unknown varied name " + axis.at("name").dump());
            o.varies.push_back({*parameter, axis.at("values").get<std::vector<double>>()});
        }
        const auto& until = h.at("until");
        if (!until.is_null()) {
            const auto q = quantityFromName(until.at("quantity").get<std::string>());
            if (!q)
                throw std::invalid_argument("unknown quantity " + until.at("quantity").dump());
            o.until = PrecisionTarget{*q, until.at("half_width").get<double>()};
        }
    } else {
        o.firstBattle = h.at("first_battle").get<long long>();
    }
    return o;
}
