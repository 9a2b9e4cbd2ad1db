#include "batch/ResultDocument.h"

#include "batch/JsonRecordWriter.h"
#include "batch/RunSummary.h"
#include "experiments/JsonText.h"
#include "experiments/Scenario.h"
#include "experiments/Sweep.h"

#include <climits>
#include <cmath>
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

std::uint64_t wholeAt(const nlohmann::ordered_json& object, const char* key, std::uint64_t min, std::uint64_t max)
{
    const Json& v = object.at(key);
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() < min || v.get<std::uint64_t>() > max)
        throw std::invalid_argument("\"" + std::string(key) + "\" is " + shownJson(v) + ", not a whole number from " +
                                    std::to_string(min) + " to " + std::to_string(max));
    return v.get<std::uint64_t>();
}

namespace {

// A battle's own count (bombs, aircraft downed) can never leave the int
// range, which keeps the sums of a billion battles far from overflow.
constexpr std::uint64_t kMaxRecordCount = INT_MAX;
constexpr std::uint64_t kMaxRecordIndex = kMaxFirstBattle + kMaxBattles;

// A plain run's (or its kept prefix's) records must be those of its run
// seed, in index order, and its totals, averages and end reasons exactly
// what those records give; a document changed in any value, by accident or
// by hand, then no longer matches itself. (A digest would protect no more:
// whoever edits a record can as well recompute one.)
void checkRunRecords(const ResultDocument& doc)
{
    const Json& h = doc.header;
    const auto runSeed = static_cast<std::uint32_t>(wholeAt(h, "run_seed", 0, UINT32_MAX));
    wholeAt(h, "first_battle", 0, kMaxFirstBattle);
    wholeAt(h, "battles", 0, kMaxBattles);
    const auto maxSteps = h.find("max_steps");
    if (maxSteps == h.end() || !maxSteps->is_null())
        wholeAt(h, "max_steps", 1, kMaxMaxSteps);
    RunSummary summary;
    for (std::size_t i = 0; i < doc.records.size(); ++i) {
        const IndexedRecord& r = doc.records[i];
        const std::string which = "record " + std::to_string(i) + " (battle " + std::to_string(r.index) + ")";
        if (i > 0 && r.index <= doc.records[i - 1].index)
            throw std::invalid_argument(which + " does not follow battle " + std::to_string(doc.records[i - 1].index));
        if (r.record.seed != battleSeed(runSeed, r.index))
            throw std::invalid_argument(which + ": seed " + std::to_string(r.record.seed) + " is not the seed of battle " +
                                        std::to_string(r.index) + " of run seed " + std::to_string(runSeed) + " (" +
                                        std::to_string(battleSeed(runSeed, r.index)) + ")");
        summary.add(r.record);
    }
    const std::pair<const char*, Json> derived[] = {
        {"totals", Json::parse(summary.totalsJson().dump())},
        {"averages", Json::parse(summary.averagesJson().dump())},
        {"end_reasons", Json::parse(summary.endReasonsJson().dump())},
    };
    for (const auto& [key, value] : derived)
        if (h.at(key) != value)
            throw std::invalid_argument(std::string("its \"") + key + "\" are not those of its records: the file was changed");
}

// The key of `json` and of everything in it as version 2 names it: the
// duration, "battle_time" in version 1, is "duration_s". The order of the
// keys stays, as a document's totals are compared key by key.
Json renamedFromVersion1(const Json& json)
{
    if (json.is_array()) {
        Json list = Json::array();
        for (const Json& item : json)
            list.push_back(renamedFromVersion1(item));
        return list;
    }
    if (!json.is_object())
        return json;
    Json object = Json::object();
    for (const auto& [name, value] : json.items())
        object[name == "battle_time" ? "duration_s" : name] = renamedFromVersion1(value);
    return object;
}

// A document of format version 1 read as one of the present version, so that
// merge, --resume and --scenario take it like any other: its keys renamed,
// its precision target's quantity under its present name (merge compares the
// targets of its shards).
void upgradeFromVersion1(Json& header)
{
    header = renamedFromVersion1(header);
    header["format_version"] = kResultFormatVersion;
    const auto until = header.find("until");
    if (until == header.end() || !until->is_object())
        return;
    const auto name = until->find("quantity");
    if (name != until->end() && name->is_string())
        if (const auto q = quantityFromName(name->get<std::string>()))
            *name = quantityName(*q);
}

}  // namespace

namespace {

bool hasCommand(const Json& header, const char* name)
{
    const auto it = header.find("command");
    return it != header.end() && it->is_string() && *it == name;
}

}  // namespace

bool ResultDocument::isSweep() const { return hasCommand(header, "sweep"); }

bool ResultDocument::isComparison() const { return hasCommand(header, "compare"); }

bool ResultDocument::isOptimization() const { return hasCommand(header, "optimize"); }

bool ResultDocument::isPartial() const { return header.contains("partial"); }

int ResultDocument::formatVersion() const
{
    const auto it = header.find("format_version");
    return it != header.end() && it->is_number_integer() ? it->get<int>() : 0;
}

std::string ResultDocument::formatVersionText() const
{
    const auto it = header.find("format_version");
    return it == header.end() ? std::string("none") : shownJson(*it);
}

IndexedRecord recordFromJson(const Json& entry, int formatVersion)
{
    IndexedRecord r;
    if (entry.contains("cell"))
        r.cell = wholeAt(entry, "cell", 0, UINT64_MAX);
    r.index = wholeAt(entry, "index", 0, kMaxRecordIndex);
    r.record.seed = static_cast<std::uint32_t>(wholeAt(entry, "seed", 0, UINT32_MAX));
    const char* durationKey = formatVersion == 1 ? "duration" : "duration_s";
    const Json& duration = entry.at(durationKey);
    if (!duration.is_number() || !std::isfinite(duration.get<double>()) || duration.get<double>() < 0.0)
        throw std::invalid_argument("\"" + std::string(durationKey) + "\" is " + shownJson(duration) +
                                    ", not a number of seconds from 0");
    r.record.counters.totalBattleTime = duration.get<double>();
    setEndReason(r.record, entry.at("end_reason").get<std::string>());
    r.record.counters.bombDropsOnObject = static_cast<long long>(wholeAt(entry, "bombs_on_object", 0, kMaxRecordCount));
    r.record.counters.raidPlanesDowned = static_cast<long long>(wholeAt(entry, "raid_planes_downed", 0, kMaxRecordCount));
    r.record.counters.defencePlanesDowned =
        static_cast<long long>(wholeAt(entry, "defence_planes_downed", 0, kMaxRecordCount));
    return r;
}

ResultDocument readResultDocument(const std::string& path)
{
    std::string text;
    try {
        text = readJsonFileText(path, "result document");
        checkJsonText(text);
    } catch (const JsonTextError& e) {
        // A fault of the file's structure names no file yet.
        const std::string what = e.what();
        throw ResultDocumentError(what.rfind(path + ": ", 0) == 0 ? what : path + ": " + what);
    }
    ResultDocument doc;
    doc.path = path;
    std::string key;      // the top-level key being read
    std::string failure;  // what was wrong with a record
    // The format version comes first, so the records are read as it names
    // their keys.
    int version = kResultFormatVersion;
    // Each entry of "records" is turned into a record when it is complete
    // and then dropped from the tree.
    const Json::parser_callback_t keepRecordsAside = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key)
            key = parsed.get<std::string>();
        if (depth == 1 && event == Json::parse_event_t::value && key == "format_version" && parsed.is_number_integer())
            version = parsed.get<int>();
        if (depth == 2 && key == "records" && event == Json::parse_event_t::object_end && failure.empty()) {
            try {
                doc.records.push_back(recordFromJson(parsed, version));
            } catch (const std::exception& e) {
                failure = "record " + std::to_string(doc.records.size()) + ": " + e.what();
            }
            return false;
        }
        return true;
    };
    try {
        doc.header = Json::parse(text, keepRecordsAside);
    } catch (const Json::exception& e) {
        throw ResultDocumentError(path + ": not a result document written by --json (" + e.what() + ")");
    }
    if (!failure.empty())
        throw ResultDocumentError(path + ": " + failure);
    // A comparison's document, which holds two scenarios, is read only as
    // what an interrupted comparison kept.
    // An interrupted comparison or race is kept only to be resumed.
    const bool keptComparison =
        doc.header.is_object() && (doc.isComparison() || doc.isOptimization()) && doc.isPartial();
    if (!doc.header.is_object() || !doc.header.contains("format_version") ||
        !(doc.header.contains("scenario") || keptComparison) || !doc.header.contains("run_seed"))
        throw ResultDocumentError(path + ": not a result document written by --json");
    if (doc.formatVersion() == 1)
        upgradeFromVersion1(doc.header);
    if (!doc.isSweep() && !keptComparison && doc.header.contains("command"))
        throw ResultDocumentError(path + ": a " + shownJson(doc.header["command"]) +
                                  " document; only plain runs and sweeps are merged or resumed");
    if (!doc.isSweep() && !keptComparison) {
        try {
            checkRunRecords(doc);
        } catch (const std::exception& e) {
            throw ResultDocumentError(path + ": " + e.what());
        }
    }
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
