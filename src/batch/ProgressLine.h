#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// A progress line for a person at a terminal: battles done out of the total,
// battles per second and the estimated time left, redrawn in place a few
// times a second. Disabled (it then prints nothing at all) when its stream
// is not a terminal.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    ProgressLine(std::FILE* out, bool enabled, std::uint64_t total);
    ~ProgressLine();

    bool enabled() const { return enabled_; }

    // Records the battles done; redraws when the last drawing is old enough.
    void update(std::uint64_t done);
    // Erases the line, e.g. before other text goes to the same terminal.
    void clear();
    // Draws the line now.
    void draw();

    // The text of the line, without the cursor control around it.
    static std::string text(std::uint64_t done, std::uint64_t total, double elapsedSeconds);

private:
    std::FILE* out_;
    bool enabled_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    bool shown_ = false;
    bool rateShown_ = false;
    Clock::time_point start_;
    Clock::time_point lastDrawn_;
};
