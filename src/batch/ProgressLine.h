#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// A progress line for a person at a terminal: battles done out of the total,
// battles per second and the estimated time left, redrawn in place a few
// times a second. While the counter stands still, it also shows the battle it
// waits for and how much time that battle has simulated, so that a long
// battle shows as one. Disabled (it then prints nothing at all) when its
// stream is not a terminal.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    ProgressLine(std::FILE* out, bool enabled, std::uint64_t total);
    ~ProgressLine();

    bool enabled() const { return enabled_; }

    // Records the battles done; redraws when the last drawing is old enough.
    void update(std::uint64_t done);
    // Records the battle the counter waits for (its index in the run) and
    // the simulated seconds it has played so far.
    void setCurrentBattle(std::uint64_t index, double simulatedSeconds);
    // Erases the line, e.g. before other text goes to the same terminal.
    void clear();
    // Draws the line now.
    void draw();

    // The text of the line, without the cursor control around it.
    static std::string text(std::uint64_t done, std::uint64_t total, double elapsedSeconds);

    // The battle the counter waits for, shown once it has stood still long
    // enough.
    struct Current {
        std::uint64_t index = 0;
        double simulatedSeconds = 0.0;
    };
    static std::string text(std::uint64_t done, std::uint64_t total, double elapsedSeconds, const Current& current);

    // How long the counter stands still before the current battle is shown.
    static constexpr std::chrono::seconds kStandstill{1};

private:
    std::FILE* out_;
    bool enabled_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::optional<Current> current_;
    bool shown_ = false;
    bool rateShown_ = false;
    Clock::time_point start_;
    Clock::time_point lastChange_;  // when the count of battles done last moved
    Clock::time_point lastDrawn_;
};
