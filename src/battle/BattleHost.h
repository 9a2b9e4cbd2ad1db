#pragma once

#include <string>

struct Battlefield;

// The five remaining life values shown during a battle, truncated toward zero.
struct Lives {
    int object = 0;
    int radar = 0;
    int zrkM = 0;
    int zrkS = 0;
    int airfield = 0;
    bool operator==(const Lives&) const = default;
};

// What a battle needs of the world outside the simulation: somewhere to write
// log lines, to show the lives, to draw each step, and a way to be told to
// stop. The desktop program implements it with its window, the headless
// program with the terminal; a battle runs with any of them, or none.
//
// Every call is made on the battle thread.
class BattleHost {
public:
    virtual ~BattleHost() = default;

    virtual void logLine(const std::string& text) = 0;
    // False for a host that drops every line: the battle then does not build
    // them.
    virtual bool keepsLog() const { return true; }
    // The text a host collects the log in, each line followed by '\n', if
    // it collects it so: the battle then appends its lines there itself
    // instead of calling logLine(). nullptr (the default): every line comes
    // through logLine(). Asked once at the start of a battle.
    virtual std::string* logText() { return nullptr; }

    // Set-up and clean-up of the battle's off-screen picture.
    virtual void beginBattle() {}
    virtual void endBattle() {}
    // Draws the state the step left behind in the battlefield and shows it;
    // the battlefield is valid only during the call.
    virtual void drawStep(const Battlefield&) {}
    virtual void showLives(const Lives&) {}
    // False for a host that ignores the lives: the battle then does not work
    // them out at every step.
    virtual bool showsLives() const { return true; }

    // Checked once per step: true ends the run at once, printing nothing more.
    virtual bool stopRequested() const { return false; }
};
