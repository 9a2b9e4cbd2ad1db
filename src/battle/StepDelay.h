#pragma once

#include <chrono>

// Wakes every battle thread waiting out its step delay; waits then return at
// once until cleared. Thread-safe; not for signal handlers.
void interruptStepDelays();

// Ends the effect of interruptStepDelays(); called when a new run starts.
void clearStepDelayInterrupt();

// The pace of one battle: the wait after each step until the next step is
// due. Steps are paced by a deadline, so the step's own work and the wake-up
// latency do not add to the delay: the next step is due one delay after the
// previous one was due. A late step goes on at once, and the schedule never
// owes more than one step, so a stall is not followed by a burst.
class StepDelay {
public:
    using Clock = std::chrono::steady_clock;

    // Waits until the next step is due, `delayMs` milliseconds (usually 1 to
    // 200) after the previous one was due, or until interrupted. A delay of 0
    // or less returns at once without reading the clock, and the next
    // non-zero delay counts from the moment it is first asked for.
    void wait(int delayMs);

    // When the next step is due, given when the previous one was due, the
    // delay and the time now: one delay later, but not earlier than one delay
    // before now.
    static Clock::time_point nextDue(Clock::time_point previousDue, Clock::duration delay,
                                     Clock::time_point now);

private:
    Clock::time_point due_{};
    bool paced_ = false;  // due_ holds when the previous step was due
};
