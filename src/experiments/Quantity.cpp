#include "experiments/Quantity.h"

#include <cmath>

namespace {

struct QuantityInfo {
    Quantity quantity;
    const char* name;
    const char* words;
    int favoursDefence;
    // The name results of format version 1 used, still taken on input;
    // null when it did not change.
    const char* oldName;
};

constexpr QuantityInfo kInfo[] = {
    {Quantity::ShareRadar, "share.radar_destroyed", "share of battles ending in the radar's loss", -1, "share.radar"},
    {Quantity::ShareObject, "share.object_destroyed", "share of battles ending in the object's loss", -1,
     "share.object"},
    {Quantity::ShareDefence, "share.defence_spent", "share of battles ending with the defence spent", -1,
     "share.defence"},
    {Quantity::ShareRaid, "share.raid_spent", "share of battles the defence won (raid spent)", +1, "share.raid"},
    {Quantity::MeanDuration, "mean.duration_s", "mean battle duration, simulated seconds", 0, "mean.duration"},
    {Quantity::MeanBombsOnObject, "mean.bombs_on_object", "mean bombs dropped on the object per battle", -1, nullptr},
    {Quantity::MeanRaidPlanesDowned, "mean.raid_planes_downed", "mean raid aircraft shot down per battle", +1,
     nullptr},
    {Quantity::MeanDefencePlanesDowned, "mean.defence_planes_downed", "mean interceptors shot down per battle", -1,
     nullptr},
};

const QuantityInfo& info(Quantity q) { return kInfo[static_cast<int>(q)]; }

long long shareCount(Quantity q, const RunCounters& c)
{
    switch (q) {
    case Quantity::ShareRadar: return c.endsByRadarLoss;
    case Quantity::ShareObject: return c.endsByObjectLoss;
    case Quantity::ShareDefence: return c.endsByDefenceLoss;
    case Quantity::ShareRaid: return c.endsByRaidLoss;
    default: return 0;
    }
}

}  // namespace

const char* quantityName(Quantity q) { return info(q).name; }

std::optional<Quantity> quantityFromName(std::string_view name)
{
    for (const auto& i : kInfo)
        if (name == i.name || (i.oldName && name == i.oldName))
            return i.quantity;
    return std::nullopt;
}

std::string quantityNameList()
{
    std::string list;
    for (const auto& i : kInfo)
        list += (list.empty() ? "" : ", ") + std::string(i.name);
    return list;
}

const char* quantityWords(Quantity q) { return info(q).words; }

int quantityFavoursDefence(Quantity q) { return info(q).favoursDefence; }

bool isShare(Quantity q) { return q <= Quantity::ShareRaid; }

const char* quantityMethod(Quantity q)
{
    if (isShare(q))
        return "wilson-clopper-pearson";
    return q == Quantity::MeanDuration ? "hall-t" : "poisson-dispersion-hall";
}

double battleValue(Quantity q, const BattleRecord& record)
{
    const RunCounters& c = record.counters;
    switch (q) {
    case Quantity::ShareRadar: return record.reason == EndReason::RadarLoss ? 1.0 : 0.0;
    case Quantity::ShareObject: return record.reason == EndReason::ObjectLoss ? 1.0 : 0.0;
    case Quantity::ShareDefence: return record.reason == EndReason::DefenceLoss ? 1.0 : 0.0;
    case Quantity::ShareRaid: return record.reason == EndReason::RaidLoss ? 1.0 : 0.0;
    case Quantity::MeanDuration: return c.totalBattleTime;
    case Quantity::MeanBombsOnObject: return static_cast<double>(c.bombDropsOnObject);
    case Quantity::MeanRaidPlanesDowned: return static_cast<double>(c.raidPlanesDowned);
    case Quantity::MeanDefencePlanesDowned: return static_cast<double>(c.defencePlanesDowned);
    }
    return 0.0;
}

void QuantityTally::add(const BattleRecord& record)
{
    ++battles_;
    counters_ += record.counters;
    duration_.add(record.counters.totalBattleTime);
    bombs_.add(static_cast<double>(record.counters.bombDropsOnObject));
    raidDowned_.add(static_cast<double>(record.counters.raidPlanesDowned));
    defenceDowned_.add(static_cast<double>(record.counters.defencePlanesDowned));
}

QuantityTally::State QuantityTally::state() const
{
    return {battles_, counters_, {duration_, bombs_, raidDowned_, defenceDowned_}};
}

QuantityTally QuantityTally::fromState(const State& s)
{
    QuantityTally t;
    t.battles_ = s.battles;
    t.counters_ = s.counters;
    t.duration_ = s.moments[0];
    t.bombs_ = s.moments[1];
    t.raidDowned_ = s.moments[2];
    t.defenceDowned_ = s.moments[3];
    return t;
}

double QuantityTally::standardDeviation(Quantity q) const
{
    if (isShare(q)) {
        if (battles_ < 2)
            return 0.0;
        // Of n values of which k are 1: sqrt(k (n - k) / (n (n - 1))).
        const double n = static_cast<double>(battles_);
        const double k = static_cast<double>(shareCount(q, counters_));
        return std::sqrt(k * (n - k) / (n * (n - 1.0)));
    }
    return moments(q).standardDeviation();
}

const RunningMoments& QuantityTally::moments(Quantity q) const
{
    switch (q) {
    case Quantity::MeanDuration: return duration_;
    case Quantity::MeanBombsOnObject: return bombs_;
    case Quantity::MeanRaidPlanesDowned: return raidDowned_;
    default: return defenceDowned_;
    }
}

std::optional<Estimate> QuantityTally::estimate(Quantity q) const
{
    if (battles_ == 0)
        return std::nullopt;
    const double n = static_cast<double>(battles_);
    Estimate e;
    e.battles = battles_;
    if (isShare(q)) {
        const long long count = shareCount(q, counters_);
        e.value = static_cast<double>(count) / n;
        e.ci = wilsonClopperPearsonInterval95(static_cast<std::uint64_t>(count), battles_);
        return e;
    }
    if (q == Quantity::MeanDuration) {
        // The statistics block's own quotient, total / N, so both agree.
        e.value = counters_.totalBattleTime / n;
        if (battles_ >= 2) {
            const Interval ci =
                skewedMeanInterval95(e.value, duration_.standardDeviation(), duration_.skewness(), battles_);
            e.ci = Interval{std::fmax(0.0, ci.low), ci.high};  // a duration is never negative
        }
        return e;
    }
    const double total = static_cast<double>(q == Quantity::MeanBombsOnObject      ? counters_.bombDropsOnObject
                                              : q == Quantity::MeanRaidPlanesDowned ? counters_.raidPlanesDowned
                                                                                    : counters_.defencePlanesDowned);
    e.value = total / n;
    e.ci = skewedCountMeanInterval95(total, moments(q), battles_);
    return e;
}
