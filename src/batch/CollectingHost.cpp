/*
 * Plays one battle for a batch run and gathers what the run needs of it: the record, the log text
 * and, on request, a running step count. playBattle() makes a new host for each call, so no log
 * text carries over from one battle to the next.
 */
#include "batch/CollectingHost.h"

#include "battle/Statistics.h"

#include <utility>

namespace {

constexpr std::size_t kLogRoom = 32 * 1024;  // bytes

}  // namespace

CollectingHost::CollectingHost(bool keepLog, const std::atomic<bool>& stop)
    : keepLog_(keepLog),
      stop_(stop)
{
    // Room for a default battle's log (about 24 KB), so that it is not
    // copied again at every doubling while it grows.
    if (keepLog_)
        log_.reserve(kLogRoom);
}

void CollectingHost::logLine(const std::string& text)
{
    if (!keepLog_)
        return;
    log_ += text;
    log_ += '\n';
}

bool CollectingHost::stopRequested() const { return stop_.load(std::memory_order_relaxed); }

void CollectingHost::drawStep(const Battlefield&)
{
    // The count is the host's own and is stored whole, so a shared counter starts again at 1 with
    // the next battle's first step.
    ++stepsPlayed_;
    if (steps_)
        steps_->store(stepsPlayed_, std::memory_order_relaxed);
}

// The exchange leaves an empty string behind; a plain move would leave its content unspecified.
std::string CollectingHost::takeLog() { return std::exchange(log_, std::string()); }

BattleOutcome playBattle(const Scenario& scenario, std::uint32_t runSeed, std::uint64_t index, bool keepLog,
                         const std::atomic<bool>& stop, long long maxSteps, const std::atomic<int>* stepDelayMs,
                         std::atomic<long long>* steps)
{
    CollectingHost host(keepLog, stop);
    host.countSteps(steps);
    BattleOutcome outcome;
    outcome.index = index;
    BattleSettings settings;
    settings.seed = battleSeed(runSeed, index);
    settings.maxSteps = maxSteps;
    settings.stepDelayMs = stepDelayMs;
    outcome.record = runBattle(scenario, settings, &host);
    outcome.log = host.takeLog();
    return outcome;
}
