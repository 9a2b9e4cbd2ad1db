#pragma once

// A battle world for driving the raid by hand: the six main objects from the
// default scenario, an empty aircraft list, the clock at 10 s (before any
// take-off is due) and the log kept in the battlefield, without a host.

#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "model/Random.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/PlaneLists.h"
#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A seed after which the next Random::rand() returns r (0..32767): the state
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

// The next rand() of a generator started at `seed`.
inline int firstRandAfter(std::uint32_t seed)
{
    Random random;
    random.srand(seed);
    return random.rand();
}

class RaidFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        battle = std::make_unique<BattleWorld>(Scenario{}, 1);
        world().simTime = 10.0;
    }

    void TearDown() override { battle.reset(); }

    Battlefield& world() { return battle->battlefield(); }

    // Seeds the battle's generator so that its next uniformRandom() is
    // r / 32767.0.
    void nextRandIs(int r) { world().random.srand(seedForNextRand(r)); }

    // True when the battle's generator, seeded with `seed` before the code
    // under test, has not been drawn from since.
    bool drewNothingSince(std::uint32_t seed)
    {
        const int next = world().random.rand();
        return next == firstRandAfter(seed);
    }

    AtackAirdrom& raid() { return battle->raid(); }
    Object& unit(int index) { return *world().objects[static_cast<std::size_t>(index)]; }
    std::vector<std::string>& lines() { return world().log.linesWithoutSink(); }

    void raidStep() { raid().step(raidPlanesOf(world().planes)); }

    // A raid aircraft already in the air, as a take-off leaves it; returns
    // the copy that lives in world().planes.
    Plane& addBomber(Point3 at, int state, int group = 0)
    {
        Plane p(world(), at.x, at.y, at.z, false, true);
        p.state = state;
        p.groupIndex = group;
        p.speed = 0.75;
        p.destination = at;
        world().addPlane(p);
        return world().planes.back();
    }

    Plane& addEscort(Point3 at, int state, int group = 0, int slot = 0)
    {
        Plane p(world(), at.x, at.y, at.z, false, false);
        p.state = state;
        p.groupIndex = group;
        p.formationSlot = slot;
        p.speed = 1.0;
        p.destination = at;
        world().addPlane(p);
        return world().planes.back();
    }

    // An interceptor of the defence; the raid never gives it a turn.
    Plane& addInterceptor(Point3 at, int state = Attack)
    {
        Plane p(world(), at.x, at.y, at.z, true, false);
        p.state = state;
        p.destination = at;
        world().addPlane(p);
        return world().planes.back();
    }

    // A group whose bomber is not in the list: where it is and where it flies.
    void placeGroup(int group, Point3 position, Point3 waypoint)
    {
        raid().groupPositions[static_cast<std::size_t>(group)] = position;
        raid().groupWaypoints[static_cast<std::size_t>(group)] = waypoint;
    }

    std::unique_ptr<BattleWorld> battle;
};
