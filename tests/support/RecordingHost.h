#pragma once

#include "battle/BattleHost.h"

#include <functional>
#include <string>
#include <vector>

// A host that keeps what a battle shows it, and can act at each drawn step.
class RecordingHost : public BattleHost {
public:
    void logLine(const std::string& text) override { lines.push_back(text); }
    void beginBattle() override { ++battlesBegun; }
    void endBattle() override { ++battlesEnded; }
    void drawStep() override
    {
        ++steps;
        if (onStep)
            onStep(steps);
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
    std::function<void(int)> onStep;
};
