#pragma once

#include "experiments/Quantity.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The difference B - A of one quantity between two scenarios played on the
// same battle seeds, battle by battle.
struct PairedDifference {
    Estimate a;
    Estimate b;
    double difference = 0.0;  // b.value - a.value
    // 95% interval of the difference that uses the pairing, built from the
    // battles that changed (n >= 2 for a mean): see
    // pairedMeanDifferenceInterval95 and pairedShareDifferenceFromDiscordant95.
    std::optional<Interval> ci;
    // For a share: battles in which exactly one of A and B ended for this
    // reason. 0 for a mean.
    std::uint64_t changedBattles = 0;

    // The interval excludes 0: A and B differ at the 95% level.
    bool differs() const { return ci && (ci->low > 0.0 || ci->high < 0.0); }
};

// The size of a typical change of a mean between two scenarios whose
// battles spread by standard deviations `sa` and `sb`: the difference of two
// unpaired battles, and at least 1. It bounds the interval of a paired mean
// difference when no battle changed at all.
double typicalChangeSize(double sa, double sb);

// The paired 95% interval of B - A of quantity q from its values in the
// first n battles of A and of B (battle k of both on one seed), the one
// PairedTally gives; n >= 2 for a mean, n >= 1 for a share.
Interval pairedDifferenceInterval95(Quantity q, const std::vector<double>& a, const std::vector<double>& b,
                                    std::size_t n);

// Two series of battles, battle k of A paired with battle k of B.
class PairedTally {
public:
    // Adds battle k of both; pairs come in index order.
    void add(const BattleRecord& a, const BattleRecord& b);

    std::uint64_t battles() const { return a_.battles(); }
    const QuantityTally& a() const { return a_; }
    const QuantityTally& b() const { return b_; }
    // Battles whose end reason differs between A and B.
    std::uint64_t changedOutcomes() const { return changedOutcomes_; }

    // No value (nullopt) before the first pair.
    std::optional<PairedDifference> difference(Quantity q) const;

    // The whole state, for a comparison saved and taken up again: per end
    // reason (radar, object, defence, raid) the pairs with it in both, only
    // in A, only in B; per mean, the moments of B - A and of its gains and
    // losses.
    struct State {
        QuantityTally::State a;
        QuantityTally::State b;
        std::uint64_t changedOutcomes = 0;
        std::array<std::uint64_t, 4> both{};
        std::array<std::uint64_t, 4> onlyA{};
        std::array<std::uint64_t, 4> onlyB{};
        std::array<RunningMoments, 4> differences;
        std::array<DifferenceParts, 4> parts;
    };
    State state() const;
    static PairedTally fromState(const State& state);

private:
    QuantityTally a_;
    QuantityTally b_;
    std::uint64_t changedOutcomes_ = 0;
    // Per end reason (radar, object, defence, raid): pairs with the reason in
    // both, only in A, only in B.
    std::array<std::uint64_t, 4> both_{};
    std::array<std::uint64_t, 4> onlyA_{};
    std::array<std::uint64_t, 4> onlyB_{};
    // Per mean (duration, bombs, raid downed, defence downed): B - A.
    std::array<RunningMoments, 4> differences_;
    std::array<DifferenceParts, 4> parts_;
};
