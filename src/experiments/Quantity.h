#pragma once

#include "battle/BattleRun.h"
#include "experiments/Confidence.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The figures that experiments estimate from their battles: the shares of
// the four end reasons and four means per battle.
enum class Quantity {
    ShareRadar,               // the radar was destroyed: the raid's win
    ShareObject,              // the protected object was destroyed: the raid's win
    ShareDefence,             // the defence was spent: the raid's win
    ShareRaid,                // the raid was spent: the defence's win
    MeanDuration,             // simulated seconds per battle
    MeanBombsOnObject,        // bombs dropped on the protected object per battle
    MeanRaidPlanesDowned,     // raid aircraft shot down per battle
    MeanDefencePlanesDowned,  // interceptors shot down per battle
};

inline constexpr std::array<Quantity, 8> kQuantities{
    Quantity::ShareRadar,   Quantity::ShareObject,       Quantity::ShareDefence,         Quantity::ShareRaid,
    Quantity::MeanDuration, Quantity::MeanBombsOnObject, Quantity::MeanRaidPlanesDowned, Quantity::MeanDefencePlanesDowned,
};

// The name used on the command line and in the results: "share.raid_spent",
// "mean.duration_s", ... Each share is named after what ended the battle,
// each mean after what it counts, with its unit where it has one.
const char* quantityName(Quantity q);
// Takes the names above and, as aliases, the older ones ("share.raid",
// "mean.duration", ...) that earlier results and scripts use.
std::optional<Quantity> quantityFromName(std::string_view name);
// "share.radar_destroyed, share.object_destroyed, ...", for messages.
std::string quantityNameList();

// What the quantity is, in words, for captions and colour bars
// ("share of battles the defence won (raid spent)").
const char* quantityWords(Quantity q);

// Which side a higher value favours: +1 the defence, -1 the raid, 0 neither.
int quantityFavoursDefence(Quantity q);

// The name of the interval method the quantity's 95% interval uses:
// "wilson-clopper-pearson", "poisson-dispersion-hall" or "hall-t".
const char* quantityMethod(Quantity q);

bool isShare(Quantity q);

// Below this many battles the intervals' coverage has not been measured
// (from 30 battles on every quantity and paired difference held its true
// value in at least 93% of runs), so they are shown with kFewBattlesWarning.
inline constexpr std::uint64_t kFewestBattlesMeasured = 30;
inline constexpr const char* kFewBattlesWarning = "few battles: interval approximate";
inline bool intervalApproximate(std::uint64_t battles) { return battles < kFewestBattlesMeasured; }

// The quantity's value in one battle: 1 or 0 for a share, else the count or
// the duration.
double battleValue(Quantity q, const BattleRecord& record);

// A quantity estimated from `battles` battles, with its 95% interval where
// there are enough battles for one (a share or a count needs 1, a duration 2).
struct Estimate {
    std::uint64_t battles = 0;
    double value = 0.0;
    std::optional<Interval> ci;
};

// What a series of battles has shown so far, for every quantity. Holds no
// per-battle data, so any number of battles takes the same memory.
class QuantityTally {
public:
    // Adds one completed battle; battles come in index order, so that the
    // total time is summed exactly as a sequential run sums it.
    void add(const BattleRecord& record);

    std::uint64_t battles() const { return battles_; }
    const RunCounters& counters() const { return counters_; }

    // No value (nullopt) before the first battle.
    std::optional<Estimate> estimate(Quantity q) const;
    // Sample standard deviation of the per-battle values (0 below 2 battles).
    double standardDeviation(Quantity q) const;
    // The running moments of a mean's per-battle values (not of a share).
    const RunningMoments& moments(Quantity q) const;

    // The whole state, for a tally saved in a result and taken up again:
    // the per-battle moments of the four means, in the order of kQuantities.
    struct State {
        std::uint64_t battles = 0;
        RunCounters counters;
        std::array<RunningMoments, 4> moments;
    };
    State state() const;
    static QuantityTally fromState(const State& state);

private:
    std::uint64_t battles_ = 0;
    RunCounters counters_;
    RunningMoments duration_;
    RunningMoments bombs_;
    RunningMoments raidDowned_;
    RunningMoments defenceDowned_;
};
