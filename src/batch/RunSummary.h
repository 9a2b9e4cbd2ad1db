#pragma once

#include "experiments/Confidence.h"
#include "experiments/Quantity.h"
#include "battle/BattleRun.h"
#include "battle/Statistics.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The name of an end reason in the machine-readable results: "radar",
// "object", "defence", "raid", or "none" for a battle that did not end.
const char* endReasonName(EndReason reason);
// The end reason of a record: as above, "cut" for a battle cut at the step
// limit, or "stalled" for one whose state came back exactly.
const char* endReasonName(const BattleRecord& record);

// A tally's exact state as a run summary's state holds it: the run counters
// ("counters") and the moments of the four means ("moments"), and back, for
// a tally of `battles` battles. The reading throws std::exception.
// A series' running moments as [mean, sum of squared deviations, sum of
// cubed deviations], and back (refused unless three numbers).
nlohmann::ordered_json momentsJson(const RunningMoments& moments);
RunningMoments momentsFromJson(const nlohmann::json& moments, std::uint64_t count);
nlohmann::ordered_json tallyStateJson(const QuantityTally::State& state);
QuantityTally::State tallyStateFromJson(const nlohmann::json& state, std::uint64_t battles);

// What a run has accumulated over the battles added so far, in index order:
// the run counters of the statistics block and, for each of its averages,
// the spread of the per-battle values. Holds no per-battle data, so a run of
// any length takes the same memory.
class RunSummary {
public:
    // Adds one completed battle; battles must come in index order, so that
    // the total time is summed exactly as a sequential run sums it.
    void add(const BattleRecord& record);

    std::uint64_t battles() const { return battles_; }
    // Battles cut at the step limit, which count in no end reason.
    std::uint64_t cutBattles() const { return cut_; }
    // Battles that could never end, which count in no end reason either.
    std::uint64_t stalledBattles() const { return stalled_; }
    const RunCounters& counters() const { return counters_; }

    // The statistics block over the battles added so far.
    std::vector<std::string> statisticsLines() const;

    // Sums over the run.
    nlohmann::ordered_json totalsJson() const;
    // For each average of the statistics block: mean, sample standard
    // deviation, 95% confidence interval of the mean (null where too few
    // battles were played to give one) and the interval's method.
    nlohmann::ordered_json averagesJson() const;
    // For each end reason, and for the battles cut: count, share of the
    // battles and its 95% interval.
    nlohmann::ordered_json endReasonsJson() const;

    // Every quantity with its interval, as the experiments compute them.
    const QuantityTally& tally() const { return tally_; }

    // Everything the summary holds, exactly (doubles read back as the same
    // doubles), so that a saved summary goes on, or is printed, as if it had
    // never been saved.
    nlohmann::ordered_json stateJson() const;
    // Throws std::exception (a JSON error, std::invalid_argument) when
    // `state` is not such a state.
    static RunSummary fromStateJson(const nlohmann::json& state);

private:
    nlohmann::ordered_json averageJson(Quantity quantity) const;

    std::uint64_t battles_ = 0;
    std::uint64_t cut_ = 0;
    std::uint64_t stalled_ = 0;
    RunCounters counters_;
    QuantityTally tally_;
};
