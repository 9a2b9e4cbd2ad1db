#pragma once

#include "experiments/Scenario.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One battle of a result document, as its record gives it.
struct RecordedBattle {
    std::uint64_t index = 0;     // the battle's index in its run
    double duration = 0.0;       // simulated seconds
    std::string endReason;       // "radar", "object", "defence", "raid", "cut", ...
};

// What the window takes from a scenario file or a result document: the
// scenario, and for a result document also its run seed and its battles,
// so that any of them can be played again.
struct OpenedScenario {
    Scenario scenario;
    std::optional<std::uint32_t> runSeed;  // result documents only
    std::vector<RecordedBattle> battles;   // result documents only, in file order
    long long maxSteps = 0;                // the run's step limit ("max_steps"; 0: none)
};

// Reads the file at `path`. Throws ScenarioFileError, one line naming the
// file and what is wrong with it, for anything the window cannot use.
OpenedScenario readOpenedScenario(const std::string& path);
// The same from the text of such a file.
OpenedScenario parseOpenedScenario(const std::string& text, const std::string& fileName);

// The end reason's words as the statistics block names the unit lost:
// "РЛС", "Объект", "Защита", "Нападение"; "Прерван" for a cut battle.
std::string endReasonWords(const std::string& endReason);
