#include "experiments/PairedComparison.h"

#include <cmath>

double typicalChangeSize(double sa, double sb) { return std::fmax(1.0, std::sqrt(sa * sa + sb * sb)); }

Interval pairedDifferenceInterval95(Quantity q, const std::vector<double>& a, const std::vector<double>& b,
                                    std::size_t n)
{
    if (isShare(q)) {
        std::uint64_t onlyA = 0, onlyB = 0;
        for (std::size_t k = 0; k < n; ++k) {
            onlyA += a[k] != 0.0 && b[k] == 0.0;
            onlyB += a[k] == 0.0 && b[k] != 0.0;
        }
        return pairedShareDifferenceFromDiscordant95(onlyB, onlyA, n);
    }
    RunningMoments ma, mb;
    DifferenceParts parts;
    for (std::size_t k = 0; k < n; ++k) {
        ma.add(a[k]);
        mb.add(b[k]);
        parts.add(b[k] - a[k]);
    }
    return pairedMeanDifferenceInterval95(parts, typicalChangeSize(ma.standardDeviation(), mb.standardDeviation()));
}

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
        const double difference = battleValue(q, b) - battleValue(q, a);
        differences_[i].add(difference);
        parts_[i].add(difference);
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
        d.ci = pairedShareDifferenceFromDiscordant95(onlyB_[i], onlyA_[i], battles());
        return d;
    }
    if (battles() >= 2) {
        // With no battle changed at all, a change is taken to be as large as
        // the difference of two unpaired battles, and at least 1.
        d.ci = pairedMeanDifferenceInterval95(parts_[i - 4],
                                              typicalChangeSize(a_.standardDeviation(q), b_.standardDeviation(q)));
    }
    return d;
}

PairedTally::State PairedTally::state() const
{
    return {a_.state(), b_.state(), changedOutcomes_, both_, onlyA_, onlyB_, differences_, parts_};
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
    t.parts_ = s.parts;
    return t;
}
