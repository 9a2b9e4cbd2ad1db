/*
 * Checks a missile from launch to resolution: how an aim point and a speed become a velocity and a
 * whole number of steps, when flightStep() reports the end of the flight, and how killTest()
 * decides a hit. A hit needs both a random draw below the given chance and an aircraft close
 * enough to the predicted point, so the tests pin one condition to examine the other. Draws come
 * from the world's generator, which is reseeded wherever a particular draw matters. The last test
 * covers how ZRK turns a miss distance into a kill probability.
 */
#include "battle/EventLog.h"
#include "model/Random.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class RocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.resetWorld(1);
        world.resetObjectIds();
    }

    // The next uniform draw after seeding with `seed`; leaves the generator
    // seeded so that the draw comes next.
    double nextUniformAfterSeeding(std::uint32_t seed)
    {
        world.random.srand(seed);
        const double r = world.random.uniformRandom();
        world.random.srand(seed);
        return r;
    }

    Battlefield world;
    // Must stay below world, which its constructor takes, because members are initialised in
    // declaration order. Both exist before SetUp() runs, so the resets there happen after the
    // plane is built.
    Plane target{world, 50, 0, 0, false, true};
};

// aim is relative to the start point. stepsLeft is the value expected right after launch, the aim
// length over the speed with the fraction dropped: 42 / 5.0 = 8.4 gives 8.
struct FlightCase {
    Point3 aim;
    double speed;
    int stepsLeft;
};

class RocketFlight : public RocketTest, public ::testing::WithParamInterface<FlightCase> {};

}  // namespace

// The counter runs past zero: flightStep() returns true on the call that takes stepsLeft to -1.
// For 42 at speed 5 that is the ninth call, after 45 of travel.
TEST_P(RocketFlight, StepCountIsTruncatedAndTheLastStepPassesTheAimPoint)
{
    const FlightCase& c = GetParam();
    const Point3 start(-100, 50, 0);
    const int expectedId = world.nextObjectId;
    Rocket missile(world, &target, start, start + c.aim, c.speed);

    EXPECT_EQ(missile.id, expectedId);
    EXPECT_EQ(missile.life, 1.0);
    EXPECT_EQ(missile.position, start);
    EXPECT_EQ(missile.target, &target);
    EXPECT_EQ(missile.stepsLeft, c.stepsLeft);
    EXPECT_NEAR(missile.velocity.length(), c.speed, 1e-12);
    const Point3 unit = Point3(c.aim).normalize();
    EXPECT_NEAR(missile.velocity.x, unit.x * c.speed, 1e-12);
    EXPECT_NEAR(missile.velocity.y, unit.y * c.speed, 1e-12);
    EXPECT_NEAR(missile.velocity.z, unit.z * c.speed, 1e-12);

    // Resolved on flight step stepsLeft + 1, never before.
    for (int i = 0; i < c.stepsLeft; ++i)
        ASSERT_FALSE(missile.flightStep()) << "over after step " << i + 1;
    EXPECT_TRUE(missile.flightStep());
    EXPECT_EQ(missile.stepsLeft, -1);
    const double travelled = distance(missile.position, start);
    EXPECT_GT(travelled, c.aim.length());
    // An exact multiple lands on this upper bound: 40 at speed 5 flies nine steps, and 45 = 40 +
    // 5. The 1e-9 leaves room for rounding there.
    EXPECT_LE(travelled, c.aim.length() + c.speed + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rocket, RocketFlight,
                         ::testing::Values(FlightCase{{42, 0, 0}, 5.0, 8},    // ZRK-M: ninth step
                                           FlightCase{{0, 40, 0}, 5.0, 8},    // exactly eight steps' travel
                                           FlightCase{{3, 4, 0}, 5.0, 1},     // one whole step
                                           FlightCase{{0, 4.9, 0}, 5.0, 0},   // resolved on its first step
                                           FlightCase{{30, -40, 10}, 3.6, 14},  // ZRK-S, climbing
                                           FlightCase{{-60, 0, 0}, 3.6, 16}));

// A zero-length aim vector has no direction, so the velocity must come out as zero and not as NaN
// from a division by the length.
TEST_F(RocketTest, AimPointOnTheLauncherGivesNoVelocity)
{
    Rocket missile(world, &target, {1, 2, 3}, {1, 2, 3}, 5.0);
    EXPECT_EQ(missile.stepsLeft, 0);
    EXPECT_EQ(missile.velocity, Point3(0, 0, 0));
    EXPECT_TRUE(missile.flightStep());
    EXPECT_EQ(missile.position, Point3(1, 2, 3));
}

TEST_F(RocketTest, KillTestComparesTheDrawStrictly)
{
    // Aircraft on the predicted point, so only the draw decides.
    Rocket missile(world, &target, {0, 0, 0}, {50, 0, 0}, 5.0);
    // A motionless aircraft closes at the missile's speed of 5, and its distance from the point is
    // 0, so the geometric condition holds.
    target.direction = {0, 0, 0};
    for (std::uint32_t seed : {1u, 77u, 4242u}) {
        const double r = nextUniformAfterSeeding(seed);
        EXPECT_FALSE(missile.killTest(world.random, r, target.position)) << "r = P is a miss";
        // The call above used up the draw, so the seed is set again to produce the same r. The
        // next double above r must then be enough for a hit.
        world.random.srand(seed);
        EXPECT_TRUE(missile.killTest(world.random, std::nextafter(r, 2.0), target.position));
    }
}

// The generator must move on by exactly one draw even at chance 0. Otherwise the outcome of one
// missile would shift the random sequence seen by whatever draws next.
TEST_F(RocketTest, KillTestDrawsEvenWhenNoHitIsPossible)
{
    Rocket missile(world, &target, {0, 0, 0}, {50, 0, 0}, 5.0);
    world.random.srand(9);
    world.random.uniformRandom();
    const double second = world.random.uniformRandom();

    world.random.srand(9);
    EXPECT_FALSE(missile.killTest(world.random, 0.0, target.position));
    EXPECT_EQ(world.random.uniformRandom(), second);
}

TEST_F(RocketTest, HitNeedsTheAircraftCloserThanOneStepsClosing)
{
    // The missile moves (5, 0, 0) a step; a motionless aircraft closes at 5.
    Rocket missile(world, &target, {0, 0, 0}, {42, 0, 0}, 5.0);
    // The closing speeds in the table hold for this exact velocity, so the test stops here if it
    // differs.
    ASSERT_EQ(missile.velocity, Point3(5, 0, 0));
    const Point3 interceptPoint(50, 0, 0);
    // The expected rule is g < v, with g the aircraft's distance from the intercept point and v
    // the length of its step minus the missile's. In the last row g = 4 and v = sqrt(25 + 9),
    // about 5.83, so it is a hit.
    struct Case {
        Point3 offFromPoint;  // where the aircraft is, relative to the point
        Point3 direction;     // its displacement per step
        bool hit;
    };
    const Case cases[] = {
        {{3, 4, 0}, {0, 0, 0}, false},      // g = v = 5: a miss
        {{3, 3.99, 0}, {0, 0, 0}, true},    // g just under v
        {{0, 0, 0}, {5, 0, 0}, false},      // flying with the missile: v = 0 = g
        {{0.001, 0, 0}, {5, 0, 0}, false},  // turned away after launch
        {{0, 0, 4}, {0, 3, 0}, true},       // v = |(-5, 3, 0)| > 4
    };
    for (const Case& c : cases) {
        target.position = interceptPoint + c.offFromPoint;
        target.direction = c.direction;
        // A chance above 1 hits on every draw, so geometry alone decides.
        EXPECT_EQ(missile.killTest(world.random, 1.5, interceptPoint), c.hit)
            << c.offFromPoint.x << "," << c.offFromPoint.y << "," << c.offFromPoint.z;
    }
}

TEST_F(RocketTest, KillProbabilityFallsLinearlyToTheKillRadius)
{
    const ZRK zrkM(world, {0, 0, 0}, kZrkMCharacteristics, 600);
    const ZRK zrkS(world, {0, 0, 0}, kZrkSCharacteristics, 500);
    // The expected values follow maximum * (1 - missDistance / 0.2), held at 0 from 0.2 outwards.
    // At 0.05 this gives 0.8 * 0.75 = 0.6 and 0.75 * 0.75 = 0.5625.
    const struct {
        double missDistance;
        double m;
        double s;
    } cases[] = {
        {0.0, 0.8, 0.75}, {0.05, 0.6, 0.5625}, {0.1, 0.4, 0.375}, {0.2, 0.0, 0.0}, {0.3, 0.0, 0.0}, {5.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(zrkM.killProbability(c.missDistance), c.m, 1e-12) << c.missDistance;
        EXPECT_NEAR(zrkS.killProbability(c.missDistance), c.s, 1e-12) << c.missDistance;
        // The tolerance above would let a tiny negative value through, so the lower bound is
        // checked separately.
        EXPECT_GE(zrkM.killProbability(c.missDistance), 0.0);
    }
    EXPECT_EQ(zrkM.killProbability(0.0), 0.8);
}
