/*
 * Checks one Plane at a time against a bare Battlefield: what the constructor sets, how numbers
 * are handed out, what fireAt and rearm change, and how addPlane stores a plane. The shared thread
 * is the attackers list, which fireAt fills on the target with pointers to shooters, copying
 * duplicates and rearm empties. Numbers come from the world's nextObjectId, so the order of
 * construction matters in these tests.
 */
#include "units/Battlefield.h"

#include <gtest/gtest.h>

namespace {

class PlaneTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so numbering starts again from 0.
    Battlefield world;
};

}  // namespace

TEST_F(PlaneTest, NewPlaneStartsReadyWithFullAmmunitionAndWeightByRole)
{
    const struct {
        bool interceptor;
        bool bomber;
        double weight;
    } kinds[] = {
        {false, true, 2.0},   // bomber
        {false, false, 1.0},  // escort fighter
        {true, false, 1.0},   // interceptor
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(testing::Message() << "interceptor " << k.interceptor << " bomber " << k.bomber);
        const Plane p(world, 10, 20, 0, k.interceptor, k.bomber);
        EXPECT_EQ(p.position, Point3(10, 20, 0));
        EXPECT_EQ(p.life, 1.0);
        EXPECT_EQ(p.weight, k.weight);
        EXPECT_EQ(p.bomber, k.bomber);
        EXPECT_EQ(p.isInterceptor(), k.interceptor);
        EXPECT_EQ(p.state, Ready);
        EXPECT_EQ(p.ammo, 10);
        EXPECT_EQ(p.fuel, 60.0);
        EXPECT_EQ(p.speed, 0.0);
        EXPECT_EQ(p.reloadSteps, 0);
        EXPECT_EQ(p.engaged, 0);
        EXPECT_EQ(p.detectionStreak, 0);
        EXPECT_EQ(p.timesSeen, 0);
        EXPECT_TRUE(p.attackers.empty());
        EXPECT_EQ(p.target, nullptr);
        EXPECT_FALSE(p.inFiringRange);
    }
}

TEST_F(PlaneTest, PlanesAreNumberedInOrderAndCopiesKeepTheirNumber)
{
    Plane a(world, 0, 0, 0, false, true);
    Plane b(world, 0, 0, 0, false, false);
    EXPECT_EQ(a.getId(), 0);
    EXPECT_EQ(b.getId(), 1);

    // Takes number 2, which is why nextObjectId must be 3 at the end, and gives a an attacker for
    // the copies to carry.
    Plane shooter(world, 0, 0, 0, true, false);
    shooter.fireAt(&a, 10);

    Plane copy(a);
    EXPECT_EQ(copy.getId(), a.getId());
    ASSERT_EQ(copy.attackers.size(), 1u);
    EXPECT_EQ(copy.attackers[0], &shooter);
    // The copy's list is its own: rearming the copy leaves the original's.
    copy.rearm(10);
    EXPECT_EQ(a.attackers.size(), 1u);

    b = a;
    EXPECT_EQ(b.getId(), a.getId());
    // b was built as an escort with weight 1.0, so 2.0 shows that assignment replaces the role
    // data too.
    EXPECT_EQ(b.weight, 2.0);
    EXPECT_EQ(b.attackers, a.attackers);
    EXPECT_EQ(world.nextObjectId, 3);  // no copy took a number
}

TEST_F(PlaneTest, FireAtSpendsARoundReloadsAndRecordsEachShooterOnce)
{
    Plane target(world, 0, 0, 0, false, true);
    Plane first(world, 0, 0, 0, true, false);
    Plane second(world, 0, 0, 0, true, false);
    // Still 3 steps from reloaded, yet fireAt shoots anyway: checking the counter is up to the
    // caller. The counter is then set to the argument, 10, not raised to 13.
    first.reloadSteps = 3;

    first.fireAt(&target, 10);
    second.fireAt(&target, 4);
    first.fireAt(&target, 10);

    EXPECT_EQ(first.ammo, 8);
    EXPECT_EQ(first.reloadSteps, 10);
    EXPECT_EQ(second.reloadSteps, 4);
    EXPECT_EQ(second.ammo, 9);
    EXPECT_EQ(target.attackers, (std::vector<Plane*>{&first, &second}));
    EXPECT_TRUE(first.attackers.empty());
    EXPECT_EQ(target.life, 1.0);  // a shot decides nothing by itself
}

TEST_F(PlaneTest, RearmRestoresAmmunitionAndForgetsAttackers)
{
    Plane p(world, 0, 0, 0, false, false);
    Plane x(world, 0, 0, 0, true, false);
    Plane y(world, 0, 0, 0, true, false);
    x.fireAt(&p, 10);
    y.fireAt(&p, 10);
    // rearm sets the count and does not add to it: 3 rounds become 12, not 15. It leaves engaged
    // and state to its caller.
    p.ammo = 3;
    p.reloadSteps = 7;
    p.engaged = 1;
    p.state = Return;

    p.rearm(12);
    EXPECT_EQ(p.ammo, 12);
    EXPECT_EQ(p.reloadSteps, 0);
    EXPECT_TRUE(p.attackers.empty());
    EXPECT_EQ(p.engaged, 1);
    EXPECT_EQ(p.state, Return);
}

TEST_F(PlaneTest, AddPlaneAppendsACopyThatStaysPutAsTheListGrows)
{
    Plane first(world, 1, 2, 3, false, true);
    world.addPlane(first);
    Plane* const stored = &world.planes.front();
    // Enough appends to make contiguous storage move its elements, which would leave stored and
    // other Plane pointers dangling.
    for (int i = 0; i < 50; ++i)
        world.addPlane(Plane(world, 0, 0, 0, false, false));
    Plane last(world, 0, 0, 0, true, false);
    world.addPlane(last);

    EXPECT_EQ(&world.planes.front(), stored);  // pointers into the list stay valid
    EXPECT_EQ(stored->getId(), first.getId());
    EXPECT_EQ(stored->position, Point3(1, 2, 3));
    EXPECT_EQ(world.planes.back().getId(), last.getId());
    EXPECT_TRUE(world.planes.back().isInterceptor());
}
