#pragma once

// A battle world for driving the raid by hand: the six main objects from the
// default scenario, an empty aircraft list, the clock at 10 s (before any
// take-off is due) and the log collected without a host.

#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "model/Random.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/PlaneLists.h"
#include "units/AtackAirdrom.h"
#include "units/Plane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A seed after which the next rng::rand() returns r (0..32767): the state
// that yields r, stepped back once through the generator's recurrence.
inline std::uint32_t seedForNextRand(int r)
{
    const std::uint32_t a = 214013u;
    std::uint32_t inverse = a;  // Newton's iteration for a^-1 mod 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - a * inverse;
    const std::uint32_t wanted = static_cast<std::uint32_t>(r) << 16;
    return (wanted - 2531011u) * inverse;
}

// Seeds the generator so that the next uniformRandom() is r / 32767.0.
inline void nextRandIs(int r) { rng::srand(seedForNextRand(r)); }

// The next rand() of a generator started at `seed`.
inline int firstRandAfter(std::uint32_t seed)
{
    rng::srand(seed);
    return rng::rand();
}

// True when the generator, seeded with `seed` before the code under test,
// has not been drawn from since.
inline bool drewNothingSince(std::uint32_t seed)
{
    const int next = rng::rand();
    return next == firstRandAfter(seed);
}

class RaidFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeroRunCounters();
        setBattleHost(nullptr);
        unhostedLogLines().clear();
        world = std::make_unique<BattleWorld>(Scenario{}, 1);
        g_simTime = 10.0;
    }

    void TearDown() override
    {
        world.reset();
        resetWorld(1);  // the clock, the flags and the target weights
        zeroRunCounters();
        unhostedLogLines().clear();
    }

    AtackAirdrom& raid() { return world->raid(); }
    Object& unit(int index) { return *g_objects[static_cast<std::size_t>(index)]; }
    std::vector<std::string>& lines() { return unhostedLogLines(); }

    void raidStep() { raid().step(raidPlanesOf(g_planes)); }

    // A raid aircraft already in the air, as a take-off leaves it; returns
    // the copy that lives in g_planes.
    Plane& addBomber(Point3 at, int state, int group = 0)
    {
        Plane p(at.x, at.y, at.z, false, true);
        p.state = state;
        p.groupIndex = group;
        p.speed = 0.75;
        p.destination = at;
        addPlane(p);
        return g_planes.back();
    }

    Plane& addEscort(Point3 at, int state, int group = 0, int slot = 0)
    {
        Plane p(at.x, at.y, at.z, false, false);
        p.state = state;
        p.groupIndex = group;
        p.formationSlot = slot;
        p.speed = 1.0;
        p.destination = at;
        addPlane(p);
        return g_planes.back();
    }

    // An interceptor of the defence; the raid never gives it a turn.
    Plane& addInterceptor(Point3 at, int state = Attack)
    {
        Plane p(at.x, at.y, at.z, true, false);
        p.state = state;
        p.destination = at;
        addPlane(p);
        return g_planes.back();
    }

    // A group whose bomber is not in the list: where it is and where it flies.
    void placeGroup(int group, Point3 position, Point3 waypoint)
    {
        raid().groupPositions[static_cast<std::size_t>(group)] = position;
        raid().groupWaypoints[static_cast<std::size_t>(group)] = waypoint;
    }

    std::unique_ptr<BattleWorld> world;
};
