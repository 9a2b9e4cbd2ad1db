#include "ui/OpenedScenario.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>

namespace {

using Json = nlohmann::json;

[[noreturn]] void fail(const std::string& fileName, const std::string& what)
{
    throw ScenarioFileError(fileName + ": " + what);
}

// `durationKey`: "duration_s", or "duration" in a document of format
// version 1.
RecordedBattle readRecord(const Json& record, std::size_t i, const std::string& fileName, const char* durationKey)
{
    const std::string where = "records[" + std::to_string(i) + "]";
    if (!record.is_object())
        fail(fileName, where + " must be an object");
    RecordedBattle battle;
    const auto index = record.find("index");
    if (index == record.end() || !index->is_number_unsigned())
        fail(fileName, where + ".index must be a whole number from 0");
    battle.index = index->get<std::uint64_t>();
    const auto duration = record.find(durationKey);
    if (duration == record.end() || !duration->is_number() || !std::isfinite(duration->get<double>()) ||
        duration->get<double>() < 0)
        fail(fileName, where + "." + durationKey + " must be a number of seconds from 0");
    battle.duration = duration->get<double>();
    const auto reason = record.find("end_reason");
    if (reason == record.end() || !reason->is_string())
        fail(fileName, where + ".end_reason must be a text");
    battle.endReason = reason->get<std::string>();
    return battle;
}

}  // namespace

OpenedScenario parseOpenedScenario(const std::string& text, const std::string& fileName)
{
    OpenedScenario opened;
    // The scenario is the experiments library's to read and judge; the
    // document it parsed gives the rest.
    Json document;
    opened.scenario = parseScenario(text, fileName, document);
    if (!document.is_object() || !document.contains("scenario"))
        return opened;
    const auto seed = document.find("run_seed");
    const auto records = document.find("records");
    // The records a kept sweep holds are battles of its cells, not of its
    // base scenario.
    if (records == document.end() || document.value("command", Json()) == "sweep")
        return opened;
    if (seed == document.end() || !seed->is_number_unsigned() || seed->get<std::uint64_t>() > 4294967295ull)
        fail(fileName, "a result document with records needs \"run_seed\", a whole number from 0 to 4294967295");
    if (!records->is_array())
        fail(fileName, "\"records\" must be a list of battle records");
    opened.runSeed = static_cast<std::uint32_t>(seed->get<std::uint64_t>());
    // The battles are played again as the run played them: cut where it cut.
    const auto maxSteps = document.find("max_steps");
    if (maxSteps != document.end() && !maxSteps->is_null()) {
        if (!maxSteps->is_number_unsigned() || maxSteps->get<std::uint64_t>() < 1 ||
            maxSteps->get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX))
            fail(fileName, "\"max_steps\" must be null or a whole number from 1");
        opened.maxSteps = static_cast<long long>(maxSteps->get<std::uint64_t>());
    }
    const bool version1 = document.value("format_version", Json()) == 1;
    opened.battles.reserve(records->size());
    for (std::size_t i = 0; i < records->size(); ++i)
        opened.battles.push_back(readRecord((*records)[i], i, fileName, version1 ? "duration" : "duration_s"));
    return opened;
}

OpenedScenario readOpenedScenario(const std::string& path)
{
    // Read once, so that a FIFO or a file that changes meanwhile gives one text.
    return parseOpenedScenario(readScenarioText(path), path);
}

std::string endReasonWords(const std::string& endReason)
{
    if (endReason == "radar")
        return "РЛС";
    if (endReason == "object")
        return "Объект";
    if (endReason == "defence")
        return "Защита";
    if (endReason == "raid")
        return "Нападение";
    if (endReason == "cut")
        return "Прерван";
    if (endReason == "stalled")
        return "Зациклен";
    return endReason;
}
