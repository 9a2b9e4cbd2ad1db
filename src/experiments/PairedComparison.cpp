#include "experiments/PairedComparison.h"

#include <cmath>

void PairedTally::add(const BattleRecord& a, const BattleRecord& b)
{
    a_.add(a);
    b_.add(b);
    if (a.reason != b.reason)
        ++changedOutcomes_;
    for (std::size_t i = 0; i < 4; ++i) {
        const Quantity q = kQuantities[i];
        const bool inA = battleValue(q, a) != 0.0;
        const bool inB = battleValue(q, b) != 0.0;
        both_[i] += inA && inB;
        onlyA_[i] += inA && !inB;
        onlyB_[i] += !inA && inB;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const Quantity q = kQuantities[4 + i];
        differences_[i].add(battleValue(q, b) - battleValue(q, a));
    }
}

std::optional<PairedDifference> PairedTally::difference(Quantity q) const
{
    if (battles() == 0)
        return std::nullopt;
    PairedDifference d;
    d.a = *a_.estimate(q);
    d.b = *b_.estimate(q);
    d.difference = d.b.value - d.a.value;
    const auto i = static_cast<std::size_t>(q);
    if (isShare(q)) {
        d.changedBattles = onlyA_[i] + onlyB_[i];
        d.ci = pairedShareDifferenceInterval95(both_[i], onlyB_[i], onlyA_[i], battles());
        return d;
    }
    if (battles() >= 2)
        d.ci = meanInterval95(d.difference, differences_[i - 4].standardDeviation(), battles());
    return d;
}

PairedTally::State PairedTally::state() const
{
    return {a_.state(), b_.state(), changedOutcomes_, both_, onlyA_, onlyB_, differences_};
}

PairedTally PairedTally::fromState(const State& s)
{
    PairedTally t;
    t.a_ = QuantityTally::fromState(s.a);
    t.b_ = QuantityTally::fromState(s.b);
    t.changedOutcomes_ = s.changedOutcomes;
    t.both_ = s.both;
    t.onlyA_ = s.onlyA;
    t.onlyB_ = s.onlyB;
    t.differences_ = s.differences;
    return t;
}
