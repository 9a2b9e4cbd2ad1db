#include "battle/StepDelay.h"

#include <condition_variable>
#include <mutex>

namespace {

// One interrupt for the whole process: a stop request must reach every
// battle thread, whichever run it belongs to.
std::mutex g_delayMutex;
std::condition_variable g_delayWake;
bool g_delayInterrupted = false;  // guarded by g_delayMutex

}  // namespace

void interruptStepDelays()
{
    {
        std::lock_guard lock(g_delayMutex);
        g_delayInterrupted = true;
    }
    g_delayWake.notify_all();
}

void clearStepDelayInterrupt()
{
    std::lock_guard lock(g_delayMutex);
    g_delayInterrupted = false;
}

StepDelay::Clock::time_point StepDelay::nextDue(Clock::time_point previousDue, Clock::duration delay,
                                                Clock::time_point now)
{
    const Clock::time_point due = previousDue + delay;
    const Clock::time_point earliest = now - delay;
    return due < earliest ? earliest : due;
}

void StepDelay::wait(int delayMs)
{
    if (delayMs <= 0) {
        // The headless program runs without delay: it pays nothing here.
        paced_ = false;
        return;
    }
    const Clock::duration delay = std::chrono::milliseconds(delayMs);
    const Clock::time_point now = Clock::now();
    due_ = paced_ ? nextDue(due_, delay, now) : now + delay;
    paced_ = true;
    if (due_ <= now)
        return;
    std::unique_lock lock(g_delayMutex);
    g_delayWake.wait_until(lock, due_, [] { return g_delayInterrupted; });
}
