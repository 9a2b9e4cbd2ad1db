#pragma once

#include "model/Point3.h"
#include "model/Scenario.h"

#include <nlohmann/json.hpp>

#include <array>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>

// A unit whose position a scenario sets: its name in options and sweeps
// ("zrk-m"), what it is ("multi-channel SAM site") and its member.
struct ScenarioPosition {
    const char* name;
    const char* what;
    Point3 Scenario::*member;
};
inline constexpr ScenarioPosition kScenarioPositions[] = {
    {"object", "protected object", &Scenario::object},
    {"zrk-m", "multi-channel SAM site", &Scenario::zrkM},
    {"zrk-s", "single-channel SAM site", &Scenario::zrkS},
    {"fighter-base", "raid's fighter base", &Scenario::fighterBase},
    {"bomber-base", "raid's bomber base", &Scenario::bomberBase},
    {"airfield", "defence airfield", &Scenario::airfield},
};

// A unit whose life a scenario sets, at the same index in Scenario::lives:
// its name in options and sweeps ("life-zrk-m" is its life) and what it is.
struct ScenarioLife {
    const char* name;
    const char* what;
};
inline constexpr ScenarioLife kScenarioLives[] = {
    {"object", "protected object"},        {"radar", "radar"},           {"zrk-m", "multi-channel SAM site"},
    {"zrk-s", "single-channel SAM site"}, {"airfield", "defence airfield"},
};
static_assert(std::size(kScenarioLives) == std::tuple_size_v<decltype(Scenario::lives)>);

// How far from the radar a unit may be placed, in map units on each axis.
// The map shows ±500; far beyond that a battle takes ever longer to fly, and
// at astronomical distances a step no longer moves an aircraft at all.
inline constexpr double kScenarioCoordinateLimit = 100000.0;

// A scenario file that cannot be used. what() is one line that names the
// file and says what is wrong with it.
class ScenarioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a scenario from the text of a scenario file, or of a result document
// (a JSON object with a "scenario" key, whose value is then read). Keys left
// out keep their defaults, and so do the model parameters that its "model"
// object leaves out. `fileName` names the file in the messages.
// Throws ScenarioFileError for anything but a valid scenario.
Scenario parseScenario(const std::string& text, const std::string& fileName);

// The same, and the whole parsed document in `document`, the battle records
// of a result document included, for a reader that needs more of the file
// than its scenario.
Scenario parseScenario(const std::string& text, const std::string& fileName, nlohmann::json& document);

// Reads the scenario file at `path`, as parseScenario; an unreadable file
// is a ScenarioFileError too.
Scenario readScenarioFile(const std::string& path);
// The text of the file at `path`, read once; a directory or an unreadable
// file is a ScenarioFileError naming it.
std::string readScenarioText(const std::string& path);

// The scenario as the JSON object that result documents hold under
// "scenario": object, radar, zrk_m, zrk_s, fighter_base, bomber_base,
// airfield as {"x", "y"}, then the five lives, then, when the model is not
// the default, "model": the parameters that differ from their defaults, by
// name, in the order of the parameter table.
nlohmann::ordered_json scenarioToJson(const Scenario& scenario);

// Writes the scenario file text (scenarioToJson, indented, one final
// newline) to `out`.
void writeScenario(std::ostream& out, const Scenario& scenario);

// Writes a scenario file at `path` as writeWholeFile does: a regular file is
// replaced by a complete temporary file beside it, a device or FIFO is
// written in place. Throws ScenarioFileError naming the path and the reason
// on failure.
void writeScenarioFile(const std::string& path, const Scenario& scenario);
