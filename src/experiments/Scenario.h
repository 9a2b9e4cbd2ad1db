#pragma once

#include "model/Point3.h"
#include "model/World.h"

#include <nlohmann/json.hpp>

#include <array>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>

// Where the units of a battle stand and how much life the five defended
// units start with: everything a run needs besides its seed and its length.
// A default Scenario is the default battle of zarnik-batch and the window.
struct Scenario {
    Point3 object{30, 20, 0};
    Point3 zrkM{-100, 50, 0};
    Point3 zrkS{-150, 20, 0};
    Point3 fighterBase{-400, 40, 0};
    Point3 bomberBase{-400, 20, 0};
    Point3 airfield{30, -60, 0};
    // Object, radar, ZRK-M, ZRK-S, airfield: the registry order of the lives.
    std::array<int, 5> lives{500, 200, 600, 500, 200};

    bool operator==(const Scenario&) const = default;
};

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

// The radar always stands at the map origin; scenarios cannot move it.
inline constexpr Point3 kRadarPosition{0, 0, 0};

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
// out keep their defaults. `fileName` names the file in the messages.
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
// airfield as {"x", "y"}, then the five lives.
nlohmann::ordered_json scenarioToJson(const Scenario& scenario);

// Writes the scenario file text (scenarioToJson, indented, one final
// newline) to `out`.
void writeScenario(std::ostream& out, const Scenario& scenario);

// Writes a scenario file at `path` as writeWholeFile does: a regular file is
// replaced by a complete temporary file beside it, a device or FIFO is
// written in place. Throws ScenarioFileError naming the path and the reason
// on failure.
void writeScenarioFile(const std::string& path, const Scenario& scenario);

// Copies the scenario into the process-wide scenario parameters that the
// next battle reads (positions, the radar at the origin, the five lives).
void applyScenario(const Scenario& scenario);

// Makes the battles of the calling thread play `scenario`, whatever the
// process-wide parameters say, for as long as the object lives; other
// threads are not affected. Not nestable on one thread.
class ThreadScenarioScope {
public:
    explicit ThreadScenarioScope(const Scenario& scenario);
    ~ThreadScenarioScope();
    ThreadScenarioScope(const ThreadScenarioScope&) = delete;
    ThreadScenarioScope& operator=(const ThreadScenarioScope&) = delete;

private:
    ThreadScenario parameters_;
};
