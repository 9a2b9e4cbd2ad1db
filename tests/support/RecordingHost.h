#pragma once

#include "battle/BattleHost.h"
#include "units/Battlefield.h"

#include <functional>
#include <string>
#include <vector>

// A host that keeps what a battle shows it, and can act at each drawn step:
// onStep gets the battle's battlefield to read, or to change on purpose (a
// test that plants a fault or ends the battle by hand).
class RecordingHost : public BattleHost {
public:
    void logLine(const std::string& text) override { lines.push_back(text); }
    void beginBattle() override { ++battlesBegun; }
    void endBattle() override { ++battlesEnded; }
    void drawStep(const Battlefield& field) override
    {
        ++steps;
        if (onStep)
            onStep(const_cast<Battlefield&>(field), steps);
    }
    void showLives(const Lives& l) override { lives.push_back(l); }
    bool showsLives() const override { return wantsLives; }
    bool stopRequested() const override { return stopAfterSteps >= 0 && steps >= stopAfterSteps; }

    std::vector<std::string> lines;
    std::vector<Lives> lives;
    int steps = 0;
    int battlesBegun = 0;
    int battlesEnded = 0;
    int stopAfterSteps = -1;
    bool wantsLives = true;
    std::function<void(Battlefield& world, int step)> onStep;
};
