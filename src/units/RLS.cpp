#include "units/RLS.h"

#include "units/Airdrom.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

#include <cmath>

namespace {

// designateTarget's numbers for the three units.
constexpr int kUnitZrkM = 1;
constexpr int kUnitZrkS = 2;
constexpr int kUnitAirfield = 3;


// The registry holds the three units in a fixed order: ZRK-M, ZRK-S, airfield.
template <typename Unit>
Unit* activeUnit(const std::vector<ActiveMean*>& units, std::size_t index)
{
    return index < units.size() ? static_cast<Unit*>(units[index]) : nullptr;
}

}  // namespace

RLS::RLS(Battlefield& world, double life_, const RadarParameters& parameters)
    : Object(world, life_),
      detectionRange(parameters.range),
      samAimSigma(parameters.samAimSigma),
      interceptorAimSigma(parameters.interceptorAimSigma),
      interceptorKillProbability(parameters.interceptorKillProbability),
      acquisitionStreak(parameters.sightings - 1),
      world_(world),
      activeUnits_(world.activeUnits)
{
}

ZRK* RLS::multiChannelSite() const { return activeUnit<ZRK>(activeUnits_, 0); }
ZRK* RLS::singleChannelSite() const { return activeUnit<ZRK>(activeUnits_, 1); }
Airdrom* RLS::airfield() const { return activeUnit<Airdrom>(activeUnits_, 2); }

void RLS::step(const std::vector<Plane*>& tracks)
{
    if (!world_.radarAlive)
        return;
    haveCandidates = false;
    detect(tracks);
    offerAndDispatch();
}

void RLS::offerAndDispatch()
{
    // Without a candidate there is nothing to offer the channels to; the
    // columns only read the units, so they are not collected then.
    if (!candidates.empty()) {
        collectColumns();
        haveCandidates = true;
        rateCandidates(ratings_);
        solveAssignment(ratings_, assignment);
    }
    if (haveCandidates)
        dispatch();
    candidates.clear();
    columns.clear();
}

void RLS::detect(const std::vector<Plane*>& tracks)
{
    const double r = detectionRange;
    // One walk for each form of the range test, so that the choice between
    // them is made for the step, not for every aircraft.
    const auto walk = [&](auto seenAt) {
        for (Plane* const plane : tracks) {
            Plane& p = *plane;
            // Horizontal distance from the radar at the origin; height is ignored.
            const double s = p.position.x * p.position.x + p.position.y * p.position.y;
            if (!seenAt(s)) {
                p.detectionStreak = 0;
                continue;
            }
            if (p.interceptor)
                continue;
            p.timesSeen += 1;
            if (p.detectionStreak < acquisitionStreak) {
                p.detectionStreak += 1;
                continue;
            }
            if (p.engaged == 0 && p.state != Return)
                candidates.push_back(&p);
        }
    };
    if (BelowRadius::exactFor(r)) {
        // The bound is found for the step, not for every aircraft.
        const double bound = seenBelow(r);
        walk([bound](double s) { return s <= bound; });
    } else {
        walk([r](double s) { return std::sqrt(s) < r; });
    }
}

double RLS::seenBelow(double r)
{
    if (seenBelowFor_ != r) {
        seenBelow_ = squaredBelow(r);
        seenBelowFor_ = r;
    }
    return seenBelow_;
}

void RLS::collectColumns()
{
    // A single channel at most, whatever the site's count.
    if (ZRK* const zrkS = singleChannelSite(); zrkS && zrkS->readyChannels() != 0 && zrkS->alive() != 0.0)
        columns.push_back(SingleChannelSam);
    if (ZRK* const zrkM = multiChannelSite(); zrkM && zrkM->alive() != 0.0) {
        const int n = zrkM->readyChannels();
        if (n > 0)
            columns.insert(columns.end(), static_cast<std::size_t>(n), MultiChannelSam);
    }
    if (Airdrom* const field = airfield(); field && field->alive() != 0.0) {
        const int k = field->getReadyOnGround();
        if (k > 0)
            columns.insert(columns.end(), static_cast<std::size_t>(k), InterceptorColumn);
    }
}

EfficiencyMatrix RLS::rateCandidates()
{
    EfficiencyMatrix e;
    rateCandidates(e);
    return e;
}

void RLS::rateCandidates(EfficiencyMatrix& e)
{
    const int rows = static_cast<int>(candidates.size());
    const int cols = static_cast<int>(columns.size());
    e.reset(rows, cols);
    ZRK* const zrkS = singleChannelSite();
    ZRK* const zrkM = multiChannelSite();
    // canEngage per pair, candidates outer, columns inner: it may turn a
    // sector, and later pairs see the sector as earlier ones left it.
    for (int t = 0; t < rows; ++t) {
        Plane* const candidate = candidates[static_cast<std::size_t>(t)];
        const double w = candidate->weight;
        // The multi-channel site's answer for this candidate, asked at its
        // first column: its columns come one after another, and asking again
        // at once gives the same answer and leaves the sector as it was.
        int zrkMCanEngage = -1;
        for (int c = 0; c < cols; ++c) {
            double f = 0.0;
            double p = 0.0;
            switch (columns[static_cast<std::size_t>(c)]) {
            case SingleChannelSam:
                f = zrkS->canEngage(candidate) ? 1.0 : 0.0;
                p = zrkS->maxKillProbability;
                break;
            case MultiChannelSam:
                if (zrkMCanEngage < 0)
                    zrkMCanEngage = zrkM->canEngage(candidate) ? 1 : 0;
                f = zrkMCanEngage == 1 ? 1.0 : 0.0;
                p = zrkM->maxKillProbability;
                break;
            case InterceptorColumn:
                f = 1.0;
                p = interceptorKillProbability;
                break;
            }
            e.at(t, c) = w * p * f;
        }
    }
}

void RLS::dispatch()
{
    // The draws of each pair come before its designation, and the unit's own
    // draws before those of the next pair.
    for (const AssignmentPair& pair : assignment) {
        const ColumnKind kind = columns[static_cast<std::size_t>(pair.columnIndex)];
        Plane* const aircraft = candidates[static_cast<std::size_t>(pair.targetIndex)];
        aircraft->engaged = 1;
        switch (kind) {
        case SingleChannelSam: {
            const Point3 aimOffset = world_.random.gaussNoise3(samAimSigma, samAimSigma, samAimSigma);
            world_.designateTarget(kUnitZrkS, aircraft, aimOffset);
            break;
        }
        case MultiChannelSam: {
            const Point3 aimOffset = world_.random.gaussNoise3(samAimSigma, samAimSigma, samAimSigma);
            world_.designateTarget(kUnitZrkM, aircraft, aimOffset);
            break;
        }
        case InterceptorColumn: {
            // The error shrinks the longer the aircraft has been watched.
            const double s = interceptorAimSigma * std::exp(-0.5 * aircraft->timesSeen);
            const double x = world_.random.gaussRandom(0, s) + 0.002;
            const double y = world_.random.gaussRandom(0, s) + 0.002;
            const double z = world_.random.gaussRandom(0, s) + 0.002;
            world_.designateTarget(kUnitAirfield, aircraft, Point3(x, y, z));
            break;
        }
        }
    }
}
