/*
 * Condenses the battle records of a run into the figures the results window draws. summariseRun
 * passes over the records once, feeding the tally, the reason counts and the per-battle lists, and
 * hands the collected durations to durationHistogram at the end. Neither function keeps state
 * between calls.
 */
#include "ui/RunResults.h"

#include <algorithm>
#include <cmath>

std::vector<DurationBin> durationHistogram(const std::vector<double>& durations)
{
    if (durations.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(durations.begin(), durations.end());
    const double low = *lowest;
    const double high = *highest;
    // Equal durations would make the bar width zero, and the index below divides by it.
    if (high == low)
        return {DurationBin{low, high, static_cast<long long>(durations.size())}};
    // 50 durations give 8 bars, as the root 7.07 is rounded up; from 362 on there are 20.
    const auto bars = static_cast<std::size_t>(
        std::clamp(std::ceil(std::sqrt(static_cast<double>(durations.size()))), 1.0, 20.0));
    const double width = (high - low) / static_cast<double>(bars);
    std::vector<DurationBin> bins(bars);
    for (std::size_t i = 0; i < bars; ++i) {
        bins[i].low = low + width * static_cast<double>(i);
        // The last bar ends exactly at the longest duration, not at a sum that rounding could
        // shift.
        bins[i].high = i + 1 == bars ? high : low + width * static_cast<double>(i + 1);
    }
    for (double d : durations) {
        auto i = static_cast<std::size_t>((d - low) / width);
        // The longest battle belongs to the last bar; rounding may put a
        // value on a boundary into the bar below, which the check moves up.
        i = std::min(i, bars - 1);
        while (i + 1 < bars && d >= bins[i + 1].low)
            ++i;
        while (i > 0 && d < bins[i].low)
            --i;
        ++bins[i].count;
    }
    return bins;
}

RunResults summariseRun(const RunResult& run)
{
    RunResults r;
    r.runSeed = run.runSeed;
    r.firstBattle = run.firstBattle;
    r.stopped = run.stopped;
    r.battles = static_cast<long long>(run.records.size());
    std::vector<double> durations;
    for (std::size_t k = 0; k < run.records.size(); ++k) {
        const BattleRecord& record = run.records[k];
        r.tally.add(record);
        // The slot order is the one showResults labels. A battle with reason None still counts in
        // battles and durations.
        switch (record.reason) {
        case EndReason::RadarLoss: ++r.endReasons[0]; break;
        case EndReason::ObjectLoss: ++r.endReasons[1]; break;
        case EndReason::DefenceLoss: ++r.endReasons[2]; break;
        case EndReason::RaidLoss: ++r.endReasons[3]; break;
        case EndReason::None: break;
        }
        durations.push_back(record.counters.totalBattleTime);
        // Records are taken as consecutive battles, so record k has index firstBattle + k.
        r.indices.push_back(run.firstBattle + k);
        r.raidPlanesDowned.push_back(record.counters.raidPlanesDowned);
        r.defencePlanesDowned.push_back(record.counters.defencePlanesDowned);
    }
    r.durations = durationHistogram(durations);
    return r;
}
