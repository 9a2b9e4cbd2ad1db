#include "battle/WorldInvariants.h"

#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

class Checker {
public:
    const Battlefield& field;
    std::vector<std::string> broken;

    // The addresses of every aircraft and missile of `field`, sorted for the
    // lookups, in the storage given.
    Checker(const Battlefield& field, std::vector<const Plane*>& planes, std::vector<const Rocket*>& rockets)
        : field(field), planes_(planes), rockets_(rockets)
    {
        planes_.clear();
        rockets_.clear();
        for (const Plane& p : field.planes)
            planes_.push_back(&p);
        for (const Rocket& r : field.rockets)
            rockets_.push_back(&r);
        std::sort(planes_.begin(), planes_.end(), std::less<>());
        std::sort(rockets_.begin(), rockets_.end(), std::less<>());
    }

    void expect(bool holds, const std::string& what)
    {
        if (!holds)
            broken.push_back(what);
    }
    void expectCount(const char* name, long long value, long long expected)
    {
        if (value != expected)
            broken.push_back(formatText("%s is %lld, the aircraft list gives %lld", name, value, expected));
    }
    void expectPlane(const Plane* p, const char* holder, int holderId)
    {
        if (p && !isPlane(p))
            broken.push_back(formatText("%s of aircraft %i is not in the aircraft list", holder, holderId));
    }
    bool isRocket(const Rocket* r) const { return std::binary_search(rockets_.begin(), rockets_.end(), r, std::less<>()); }
    bool isPlane(const Plane* p) const { return std::binary_search(planes_.begin(), planes_.end(), p, std::less<>()); }

private:
    std::vector<const Plane*>& planes_;
    std::vector<const Rocket*>& rockets_;
};

void checkRaid(Checker& c, const AtackAirdrom& raid)
{
    // A destroyed aircraft counts as alive until the raid's next turn moves
    // it to the wreck point.
    long long bombersBuilt = 0, bombersStanding = 0, bombersLanded = 0;
    long long fightersBuilt = 0, fightersStanding = 0, fightersLanded = 0;
    for (const Plane& p : c.field.planes) {
        if (p.interceptor)
            continue;
        const bool standing = p.position != raid.wreckPosition;
        const bool landed = standing && p.state == Ready;
        if (p.bomber) {
            bombersBuilt += 1;
            bombersStanding += standing;
            bombersLanded += landed;
        } else {
            fightersBuilt += 1;
            fightersStanding += standing;
            fightersLanded += landed;
        }
    }
    const long long bombersUnbuilt = raid.bomberStock - bombersBuilt;
    const long long fightersUnbuilt = raid.fighterStock - fightersBuilt;
    c.expectCount("the raid's bombers alive", raid.bombersAlive, bombersUnbuilt + bombersStanding);
    c.expectCount("the raid's fighters alive", raid.fightersAlive, fightersUnbuilt + fightersStanding);
    c.expectCount("the raid's bombers fielded", static_cast<long long>(raid.bombersFielded), bombersStanding);
    c.expectCount("the raid's fighters fielded", static_cast<long long>(raid.fightersFielded), fightersStanding);
    c.expectCount("the raid's bombers on the ground", raid.bombersOnGround, bombersUnbuilt + bombersLanded);
    c.expectCount("the raid's fighters on the ground", raid.fightersOnGround, fightersUnbuilt + fightersLanded);
    c.expectCount("the raid's bombers created", raid.bombersCreated, bombersBuilt);

    for (std::size_t g = 0; g < raid.groupThreats.size(); ++g) {
        for (const Plane* t : raid.groupThreats[g]) {
            if (!c.isPlane(t))
                c.broken.push_back(formatText("a threat of group %zu is not in the aircraft list", g));
        }
    }
}

void checkAirfield(Checker& c, const Airdrom& field)
{
    long long built = 0, standing = 0;
    for (const Plane& p : c.field.planes) {
        if (!p.interceptor)
            continue;
        built += 1;
        standing += p.position != field.wreckPosition;
    }
    c.expectCount("the airfield's interceptors built", field.interceptorsBuilt, built);
    // A bombed-out airfield no longer records its losses.
    if (c.field.airfieldAlive)
        c.expectCount("the airfield's interceptors left", field.interceptorsLeft,
                      field.interceptorStock - built + standing);
    c.expect(field.readyOnGround >= 0 && field.readyOnGround <= field.interceptorStock,
             formatText("the airfield's ready interceptors, %d, are outside 0..%d", field.readyOnGround,
                        field.interceptorStock));
}

long long checkSite(Checker& c, const ZRK& site)
{
    const int n = site.channels;
    long long busy = 0;
    for (const GuidanceChannel& channel : site.channelSlots) {
        if (channel.busy == 0)
            continue;
        busy += 1;
        if (channel.busy != 1 || !c.isRocket(channel.missile)) {
            c.broken.push_back(formatText("a busy channel of the %d-channel site has no missile in flight", n));
            continue;
        }
        const Rocket& missile = *channel.missile;
        if (!c.isPlane(missile.target))
            c.broken.push_back(formatText("the target of missile %i is not in the aircraft list", missile.id));
    }
    c.expect(site.freeChannels >= 0 && site.freeChannels <= n,
             formatText("the %d-channel site's free channels, %d, are outside 0..%d", n, site.freeChannels, n));
    c.expectCount(formatText("the %d-channel site's free channels", n).c_str(), site.freeChannels, n - busy);
    c.expect(site.readyMissiles >= 0 && site.readyMissiles <= n,
             formatText("the %d-channel site's ready missiles, %d, are outside 0..%d", n, site.readyMissiles, n));
    c.expect(site.missileStock >= 0,
             formatText("the %d-channel site's missile stock, %d, is below 0", n, site.missileStock));
    return busy;
}

}  // namespace

namespace {

std::vector<std::string> violations(const Battlefield& field, std::vector<const Plane*>& planes,
                                    std::vector<const Rocket*>& rockets)
{
    Checker c(field, planes, rockets);
    if (field.objects.size() != 6 || field.activeUnits.size() != 3) {
        c.broken.emplace_back("the registry does not hold the six main objects");
        return c.broken;
    }
    checkRaid(c, *static_cast<const AtackAirdrom*>(field.objects[kRaidIndex]));
    checkAirfield(c, *static_cast<const Airdrom*>(field.activeUnits[2]));
    long long missilesGuided = 0;
    missilesGuided += checkSite(c, *static_cast<const ZRK*>(field.activeUnits[0]));
    missilesGuided += checkSite(c, *static_cast<const ZRK*>(field.activeUnits[1]));
    c.expectCount("the missiles in flight", static_cast<long long>(field.rockets.size()), missilesGuided);

    for (const Plane& p : field.planes) {
        c.expectPlane(p.target, "the target", p.id);
        for (const Plane* a : p.attackers)
            c.expectPlane(a, "an attacker", p.id);
    }
    return c.broken;
}

}  // namespace

std::vector<std::string> worldInvariantViolations(const Battlefield& field)
{
    std::vector<const Plane*> planes;
    std::vector<const Rocket*> rockets;
    return violations(field, planes, rockets);
}

WorldInvariantGuard::WorldInvariantGuard(const Battlefield& field) : field_(field), lastTime_(field.simTime) {}

void WorldInvariantGuard::afterStep()
{
    step_ += 1;
    std::vector<std::string> broken = violations(field_, planes_, rockets_);
    const double now = field_.simTime;
    if (now != lastTime_ + field_.timeStep)
        broken.push_back(formatText("the clock went from %g to %g, not by one step of %g", lastTime_, now,
                                    field_.timeStep));
    lastTime_ = now;
    if (broken.empty())
        return;
    std::fprintf(stderr, "world invariant broken after step %lld (t = %g):\n", step_, now);
    for (const std::string& line : broken)
        std::fprintf(stderr, "  %s\n", line.c_str());
    std::abort();
}
