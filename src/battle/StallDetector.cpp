#include "battle/StallDetector.h"

#include "battle/BattleWorld.h"
#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"
#include "units/RLS.h"
#include "units/ZRK.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

// Writes into `out`, which holds exactly the bytes put once the writer is
// gone. The vector is sized ahead and cut back at the end, so that a value
// costs a copy rather than a resize of the vector.
class Bytes {
public:
    Bytes(std::vector<unsigned char>& out, std::size_t expected) : out_(out)
    {
        out_.resize(expected);
        next_ = out_.data();
        end_ = next_ + out_.size();
    }
    ~Bytes() { out_.resize(static_cast<std::size_t>(next_ - out_.data())); }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    // Inline, with the growth out of line: a check writes some thousand
    // values, nearly all of them into room made ahead.
    template <typename T>
    [[gnu::always_inline]] void put(const T& value)
    {
        if (end_ - next_ < static_cast<std::ptrdiff_t>(sizeof(T)))
            grow(sizeof(T));
        std::memcpy(next_, &value, sizeof(T));
        next_ += sizeof(T);
    }
    void put(const Point3& p)
    {
        put(p.x);
        put(p.y);
        put(p.z);
    }

private:
    [[gnu::noinline]] void grow(std::size_t more)
    {
        const std::size_t size = static_cast<std::size_t>(next_ - out_.data());
        out_.resize(std::max(out_.size() * 2, size + more));
        next_ = out_.data() + size;
        end_ = out_.data() + out_.size();
    }

    std::vector<unsigned char>& out_;
    unsigned char* next_ = nullptr;  // where the next value goes
    unsigned char* end_ = nullptr;   // the end of the room made
};

// A distance from a stored time as a rule "distance > limit" (or ">=")
// reads it: every distance beyond the limit is one value.
double distanceAsRead(double now, double stored, double limit)
{
    const double d = now - stored;
    return d > limit ? std::numeric_limits<double>::infinity() : d;
}

void putObject(Bytes& b, const Object& o)
{
    b.put(o.position);
    b.put(o.life);
    b.put(o.weight);
    b.put(o.id);
}

}  // namespace

namespace {

// Steps from one reload of a site to the next: it reloads at the first step
// at which its count reaches the interval, and counts from 1 again.
long long reloadPeriod(const ZRK& site)
{
    const double interval = site.reloadInterval;
    if (!(interval > 1.0))
        return 1;
    if (!(interval < 1e6))
        return 0;  // no rhythm worth following
    return static_cast<long long>(std::ceil(interval));
}

// The stride of the checks: a common multiple of both reload periods, at
// least kLeastStride steps so that checks stay rare.
long long checkStride(const ZRK& a, const ZRK& b)
{
    // A check writes out every aircraft; battles of a few thousand steps
    // should see only a few checks.
    constexpr long long kLeastStride = 1024;
    constexpr long long kFallbackStride = 1024;
    const long long p = reloadPeriod(a);
    const long long q = reloadPeriod(b);
    if (p == 0 || q == 0)
        return kFallbackStride;
    long long stride = std::lcm(p, q);
    if (stride > (1LL << 20))
        return kFallbackStride;
    stride *= (kLeastStride + stride - 1) / stride;
    return stride;
}

}  // namespace

StallDetector::StallDetector(const BattleWorld& world) : world_(world)
{
    auto& w = const_cast<BattleWorld&>(world);
    checkInterval_ = checkStride(w.zrkM(), w.zrkS());
    nextSave_ = checkInterval_;
    window_ = checkInterval_;
    untilCheck_ = checkInterval_;
}

int StallDetector::sightingsThatMatter()
{
    if (sightingsThatMatter_ >= 0)
        return sightingsThatMatter_;
    // The first count of sightings at which the interceptor's aim error is
    // exactly 0: it is 0 for every later count too, as the factor falls.
    // Found once per thread for the sigma its battles use: a pure function
    // of the sigma, cached, not state of any battle, so that a battle pays
    // for the search only when its sigma differs from the last one's.
    thread_local double foundFor = std::numeric_limits<double>::quiet_NaN();
    thread_local int found = INT_MAX;
    const double sigma = const_cast<BattleWorld&>(world_).radar().interceptorAimSigma;
    if (!(sigma == foundFor)) {
        found = INT_MAX;
        for (int seen = 0; seen < 100000; ++seen) {
            if (sigma * std::exp(-0.5 * seen) == 0.0) {
                found = seen;
                break;
            }
        }
        foundFor = sigma;
    }
    sightingsThatMatter_ = found;
    return found;
}

std::int32_t StallDetector::indexOf(const Plane* plane) const
{
    if (!plane)
        return -1;
    const auto it = std::lower_bound(planeIndex_.begin(), planeIndex_.end(), std::pair{plane, std::int32_t{0}},
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A pointer to no aircraft of the list (never made by the battle) is
    // written as what it is, so that it never matches anything else.
    return it == planeIndex_.end() || it->first != plane ? -2 : it->second;
}

bool StallDetector::repeatsAfter(long long steps)
{
    if (--untilCheck_ > 0)
        return false;
    untilCheck_ = checkInterval_;
    writeState(current_);
    if (!saved_.empty() && current_ == saved_)
        return true;
    if (steps >= nextSave_) {
        saved_.swap(current_);
        window_ *= 2;
        nextSave_ = steps + window_;
    }
    return false;
}

void StallDetector::writeState(std::vector<unsigned char>& out)
{
    auto& world = const_cast<BattleWorld&>(world_);
    const Battlefield& battlefield = world.battlefield();
    const double now = battlefield.simTime;
    // About 200 bytes an aircraft, and room for the rest.
    Bytes b(out, battlefield.planes.size() * 200 + world.raid().groupPositions.size() * 60 + 1024);

    planeIndex_.clear();
    std::int32_t n = 0;
    for (const Plane& p : battlefield.planes)
        planeIndex_.emplace_back(&p, n++);
    std::sort(planeIndex_.begin(), planeIndex_.end());
    // Few missiles fly at once: their positions are found by walking the list.
    auto rocketIndex = [&battlefield](const Rocket* missile) {
        std::int32_t i = 0;
        for (const Rocket& r : battlefield.rockets) {
            if (&r == missile)
                return i;
            ++i;
        }
        return std::int32_t{-1};
    };

    b.put(battlefield.random.state());
    b.put(battlefield.nextObjectId);
    for (const bool flag : {battlefield.radarAlive, battlefield.objectAlive, battlefield.airfieldAlive,
                            battlefield.multiChannelZrkAlive, battlefield.singleChannelZrkAlive,
                            battlefield.interceptorsExhausted, battlefield.raidExhausted})
        b.put(flag);
    for (const double share : battlefield.targetProbabilities)
        b.put(share);

    const AtackAirdrom& raid = world.raid();
    const int sightings = sightingsThatMatter();
    auto putPlane = [&](const Plane& p) {
        putObject(b, p);
        b.put(p.speed);
        b.put(p.direction);
        b.put(p.bomber);
        b.put(p.interceptor);
        b.put(p.detectionStreak);
        b.put(p.timesSeen < sightings ? p.timesSeen : sightings);
        b.put(p.engaged);
        b.put(p.reloadSteps);
        b.put(p.ammo);
        b.put(p.state);
        if (p.state == Ready && !p.interceptor) {
            const double groundTime = p.bomber ? raid.raidParameters.bomberGroundTime
                                               : raid.escortParameters.groundTime;
            b.put(distanceAsRead(now, p.stateTime, groundTime));
        }
        b.put(p.destination);
        b.put(p.groupIndex);
        b.put(p.formationSlot);
        b.put(p.fuel);
        b.put(static_cast<std::int32_t>(p.attackers.size()));
        for (const Plane* a : p.attackers)
            b.put(indexOf(a));
        b.put(indexOf(p.target));
        b.put(p.inFiringRange);
    };
    b.put(static_cast<std::int32_t>(battlefield.planes.size()));
    for (const Plane& p : battlefield.planes)
        putPlane(p);

    b.put(static_cast<std::int32_t>(battlefield.rockets.size()));
    for (const Rocket& r : battlefield.rockets) {
        putObject(b, r);
        b.put(r.stepsLeft);
        b.put(r.velocity);
        b.put(indexOf(r.target));
    }

    putObject(b, world.object());
    putObject(b, world.radar());

    for (ZRK* site : {&world.zrkM(), &world.zrkS()}) {
        putObject(b, *site);
        if (site->life <= 0 && site->freeChannels == site->channels)
            continue;
        b.put(site->stepsSinceReload);
        b.put(site->sectorCentre);
        b.put(site->missileStock);
        b.put(site->readyMissiles);
        b.put(site->freeChannels);
        // A free channel's other fields are left from its last missile and
        // read only once it flies a new one.
        for (const GuidanceChannel& c : site->channelSlots) {
            b.put(c.busy);
            if (c.busy == 0)
                continue;
            b.put(c.interceptPoint);
            b.put(c.aimOffset);
            b.put(rocketIndex(c.missile));
        }
    }

    const Airdrom& field = world.airfield();
    putObject(b, field);
    b.put(field.interceptorsBuilt);
    b.put(field.readyOnGround);
    b.put(field.interceptorsLeft);
    b.put(field.killFactor);
    putPlane(*field.prototype);

    putObject(b, raid);
    b.put(raid.bombersAlive);
    b.put(raid.fightersAlive);
    b.put(raid.escortsPerBomber);
    b.put(raid.bombersFielded);
    b.put(raid.fightersFielded);
    b.put(raid.escortQuota);
    b.put(distanceAsRead(now, raid.lastBomberLaunch, raid.bomberLaunchInterval));
    b.put(distanceAsRead(now, raid.lastFighterLaunch, raid.fighterLaunchInterval));
    b.put(raid.bombersOnGround);
    b.put(raid.fightersOnGround);
    b.put(raid.currentGroup);
    b.put(raid.bombersCreated);
    b.put(raid.fightersCreated);
    for (const Point3& p : raid.groupPositions)
        b.put(p);
    for (const Point3& p : raid.groupWaypoints)
        b.put(p);
    for (const std::vector<Plane*>& threats : raid.groupThreats) {
        b.put(static_cast<std::int32_t>(threats.size()));
        for (const Plane* t : threats)
            b.put(indexOf(t));
    }
}
