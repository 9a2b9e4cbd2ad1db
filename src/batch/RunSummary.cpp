/*
 * Accumulates finished battles and turns them into statistics text, result JSON and a state that
 * can be saved and read back. add() feeds the counters and the tally from the same record; totals
 * and end reasons are then taken from the counters, means and their intervals from the tally. The
 * saved state is written by stateJson() and read by fromStateJson(), which share the free
 * functions for a tally's state. Writer and reader must change together, because the counters and
 * each series' moments are stored by position, without names.
 */
#include "batch/RunSummary.h"

#include <cmath>
#include <stdexcept>

const char* endReasonName(EndReason reason)
{
    // Without a default label, a compiler that checks enum switches can point out a new reason
    // left out here.
    switch (reason) {
    case EndReason::RadarLoss:
        return "radar";
    case EndReason::ObjectLoss:
        return "object";
    case EndReason::DefenceLoss:
        return "defence";
    case EndReason::RaidLoss:
        return "raid";
    case EndReason::None:
        break;
    }
    return "none";
}

const char* endReasonName(const BattleRecord& record)
{
    // The order matters: a record marked both stalled and cut is named "stalled", and either mark
    // hides the record's own reason.
    if (record.stalled)
        return "stalled";
    return record.cut ? "cut" : endReasonName(record.reason);
}

void RunSummary::add(const BattleRecord& record)
{
    // The cut and stalled counts are independent, so a record with both marks raises both, while
    // `battles_` grows by one for each record.
    ++battles_;
    if (record.cut)
        ++cut_;
    if (record.stalled)
        ++stalled_;
    counters_ += record.counters;
    tally_.add(record);
}

std::vector<std::string> RunSummary::statisticsLines() const
{
    // The leading :: reaches the free function; the bare name would find this member, which takes
    // no arguments.
    return ::statisticsLines(counters_, static_cast<long long>(battles_));
}

nlohmann::ordered_json RunSummary::totalsJson() const
{
    nlohmann::ordered_json totals;
    totals["bombs_on_object"] = counters_.bombDropsOnObject;
    totals["raid_planes_downed"] = counters_.raidPlanesDowned;
    totals["defence_planes_downed"] = counters_.defencePlanesDowned;
    totals["duration_s"] = counters_.totalBattleTime;
    totals["end_reasons"] = {
        {"radar", counters_.endsByRadarLoss},
        {"object", counters_.endsByObjectLoss},
        {"defence", counters_.endsByDefenceLoss},
        {"raid", counters_.endsByRaidLoss},
    };
    totals["cut"] = cut_;
    // Only a run that had one says so, so that every other run's document
    // stays as it always was.
    if (stalled_ > 0)
        totals["stalled"] = stalled_;
    return totals;
}

nlohmann::ordered_json RunSummary::averageJson(Quantity quantity) const
{
    // The three keys are set to null first, so they are present, and in this order, whatever can
    // be computed. Without an estimate the object ends here and has no "method" key.
    nlohmann::ordered_json average = {{"mean", nullptr}, {"stddev", nullptr}, {"ci95", nullptr}};
    const auto estimate = tally_.estimate(quantity);
    if (!estimate)
        return average;
    // The mean is the statistics block's own quotient, total / N, so that
    // both show the same number.
    average["mean"] = estimate->value;
    // A sample deviation divides by n - 1, which is 0 for a single battle; "stddev" then stays
    // null although "mean" is set.
    if (battles_ >= 2)
        average["stddev"] = tally_.standardDeviation(quantity);
    if (estimate->ci)
        average["ci95"] = {estimate->ci->low, estimate->ci->high};
    average["method"] = quantityMethod(quantity);
    return average;
}

nlohmann::ordered_json RunSummary::averagesJson() const
{
    nlohmann::ordered_json averages;
    averages["bombs_on_object"] = averageJson(Quantity::MeanBombsOnObject);
    averages["raid_planes_downed"] = averageJson(Quantity::MeanRaidPlanesDowned);
    averages["defence_planes_downed"] = averageJson(Quantity::MeanDefencePlanesDowned);
    averages["duration_s"] = averageJson(Quantity::MeanDuration);
    return averages;
}

nlohmann::ordered_json RunSummary::endReasonsJson() const
{
    nlohmann::ordered_json reasons;
    // Shares are taken over the battles added, cut and stalled ones included: 3 radar losses in 12
    // battles give 0.25, and the four loss shares add up to less than 1 when some battles were
    // cut. With no battles the count is 0 and the other two values stay null, which avoids
    // dividing by zero.
    auto reason = [&](const char* name, long long count) {
        nlohmann::ordered_json entry = {{"count", count}, {"share", nullptr}, {"ci95", nullptr}};
        if (battles_ > 0) {
            const auto n = static_cast<std::uint64_t>(count);
            entry["share"] = static_cast<double>(count) / static_cast<double>(battles_);
            const Interval ci = wilsonClopperPearsonInterval95(n, battles_);
            entry["ci95"] = {ci.low, ci.high};
        }
        reasons[name] = entry;
    };
    reason("radar", counters_.endsByRadarLoss);
    reason("object", counters_.endsByObjectLoss);
    reason("defence", counters_.endsByDefenceLoss);
    reason("raid", counters_.endsByRaidLoss);
    reason("cut", static_cast<long long>(cut_));
    if (stalled_ > 0)
        reason("stalled", static_cast<long long>(stalled_));
    return reasons;
}

namespace {

// The four means' moments, in the order of QuantityTally::State.
constexpr const char* kMomentNames[] = {"duration_s", "bombs_on_object", "raid_planes_downed",
                                        "defence_planes_downed"};

}  // namespace

nlohmann::ordered_json momentsJson(const RunningMoments& m)
{
    // The count is not stored here, so the reader has to be given it.
    return {m.mean(), m.sumOfSquaredDeviations(), m.sumOfCubedDeviations()};
}

RunningMoments momentsFromJson(const nlohmann::json& m, std::uint64_t count)
{
    // An exact size is required, so a longer array is refused rather than cut down to its first
    // three numbers.
    if (!m.is_array() || m.size() != 3)
        throw std::invalid_argument("moments: expected 3 numbers (mean, squared and cubed deviations)");
    return RunningMoments::fromState(count, m.at(0).get<double>(), m.at(1).get<double>(), m.at(2).get<double>());
}

nlohmann::ordered_json tallyStateJson(const QuantityTally::State& t)
{
    const RunCounters& c = t.counters;
    nlohmann::ordered_json moments;
    // Names and moments are paired by index, so a change in the order or number of the tally's
    // moments needs the same change in kMomentNames.
    for (std::size_t i = 0; i < t.moments.size(); ++i)
        moments[kMomentNames[i]] = momentsJson(t.moments[i]);
    // The position of each counter is the format: tallyStateFromJson() reads the same eight in
    // this order. Moving one would give saved states another meaning without an error.
    return {
        {"counters",
         {c.endsByRadarLoss, c.endsByObjectLoss, c.endsByDefenceLoss, c.endsByRaidLoss, c.raidPlanesDowned,
          c.defencePlanesDowned, c.bombDropsOnObject, c.totalBattleTime}},
        {"moments", moments},
    };
}

QuantityTally::State tallyStateFromJson(const nlohmann::json& state, std::uint64_t battles)
{
    QuantityTally::State t;
    // The same number becomes the tally's battle count and, below, the count of each moments
    // series, so the two cannot disagree.
    t.battles = battles;
    const auto& c = state.at("counters");
    if (!c.is_array() || c.size() != 8)
        throw std::invalid_argument("counters: expected 8 numbers");
    t.counters.endsByRadarLoss = c.at(0).get<long long>();
    t.counters.endsByObjectLoss = c.at(1).get<long long>();
    t.counters.endsByDefenceLoss = c.at(2).get<long long>();
    t.counters.endsByRaidLoss = c.at(3).get<long long>();
    t.counters.raidPlanesDowned = c.at(4).get<long long>();
    t.counters.defencePlanesDowned = c.at(5).get<long long>();
    t.counters.bombDropsOnObject = c.at(6).get<long long>();
    // The one counter read as a double; the seven before it are whole numbers.
    t.counters.totalBattleTime = c.at(7).get<double>();
    for (std::size_t i = 0; i < t.moments.size(); ++i) {
        t.moments[i] = momentsFromJson(state.at("moments").at(kMomentNames[i]), battles);
    }
    return t;
}

nlohmann::ordered_json RunSummary::stateJson() const
{
    QuantityTally::State t = tally_.state();
    // The counters written are the summary's own; on reading, that one set goes to both the
    // summary and its tally.
    t.counters = counters_;
    nlohmann::ordered_json state = {{"battles", battles_}, {"cut", cut_}};
    if (stalled_ > 0)
        state["stalled"] = stalled_;
    const nlohmann::ordered_json tally = tallyStateJson(t);
    // Merged at the top level, beside "battles", because fromStateJson() hands the whole object to
    // tallyStateFromJson(), which looks for "counters" and "moments" there.
    for (const auto& [key, value] : tally.items())
        state[key] = value;
    return state;
}

RunSummary RunSummary::fromStateJson(const nlohmann::json& state)
{
    RunSummary s;
    // Read first, since the tally's state needs this count. A missing "battles" or "cut" throws.
    s.battles_ = state.at("battles").get<std::uint64_t>();
    s.cut_ = state.at("cut").get<std::uint64_t>();
    // May be missing, because stateJson() leaves it out when it is 0.
    s.stalled_ = state.value("stalled", std::uint64_t{0});
    const QuantityTally::State t = tallyStateFromJson(state, s.battles_);
    s.counters_ = t.counters;
    s.tally_ = QuantityTally::fromState(t);
    return s;
}
