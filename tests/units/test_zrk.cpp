/*
 * Follows a missile site through its whole cycle: predicting a meeting point, checking or turning
 * its sector, launching, resolving the missile and reloading. engage() ties a missile to a
 * guidance channel, and repeated step() calls fly it until it hits, misses or, on the
 * single-channel site, is followed by a second shot. Channels and ready missiles are separate
 * resources: resolution gives back the first, the periodic reload the second. Expected aim errors
 * are obtained by replaying a seed, and simulation time is set by hand because stepping a site
 * does not advance it.
 */
#include "battle/EventLog.h"
#include "model/Random.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = M_PI / 180.0;  // for placing points; the site's own angles use 3.14159

// Degrees are measured from +x towards +y. The result is an offset, so a site's position has to be
// added to get a world point.
Point3 polar(double degrees, double r, double z = 0.0)
{
    return {r * std::cos(degrees * kDegree), r * std::sin(degrees * kDegree), z};
}

class ZrkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.resetWorld(12345);
        world.resetObjectIds();
    }

    // A bomber at `offset` from `site`, moving `step` per step.
    Plane& aircraftNear(const ZRK& site, Point3 offset, Point3 step = {0, 0, 0})
    {
        Plane plane(world, site.position.x + offset.x, site.position.y + offset.y, site.position.z + offset.z, false, true);
        // Set before the add, since the stored plane is a separate object from this local one.
        plane.direction = step;
        world.addPlane(plane);
        // The reference points into world.planes. A launched missile keeps this address as its
        // target, so the plane has to stay there while the missile flies.
        return world.planes.back();
    }

    // Returned by reference so that a test can clear the launch message and then compare just what
    // follows.
    std::vector<std::string>& lines() { return world.log.linesWithoutSink(); }

    // Leaves world.simTime alone, so messages logged during these steps carry whatever time the
    // test set last.
    static void stepTimes(ZRK& site, int n)
    {
        for (int i = 0; i < n; ++i)
            site.step();
    }

    Battlefield world;
    // Both sites are built from world and must be declared after it. Their sectors start centred
    // on azimuth 0, which is +x.
    ZRK zrkM{world, {-100, 50, 0}, kZrkMCharacteristics, 600};
    ZRK zrkS{world, {-150, 20, 0}, kZrkSCharacteristics, 500};
};

}  // namespace

// A turn is 6.28318 here, twice the 3.14159 the site uses, and whole turns are added or removed as
// needed: -13.0 + 3 * 6.28318 = 5.84954. Both 0 and 6.28318 are valid results, so the same
// direction can have two values.
TEST(ZrkAngles, NormalizeAngleFoldsIntoTheTurn)
{
    const struct {
        double in;
        double out;
    } cases[] = {
        {0.0, 0.0},         {1.0, 1.0},          {-0.5, 5.78318},     {7.0, 0.71682},
        {6.28318, 6.28318},  // the upper end stays
        {-6.28318, 0.0},    {-13.0, 5.84954},    {20.0, 1.15046},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(normalizeAngle(c.in), c.out, 1e-12) << c.in;
}

// A sector whose start exceeds its end runs through zero: from 5.5 to 0.5 contains 6.0 and 0.2 but
// not 3.0. Negative ends behave the same way, as -0.5 becomes 5.78318.
TEST(ZrkAngles, AngleInSectorIncludesItsEndsAndWrapsPastZero)
{
    const struct {
        double from, a, to;
        bool in;
    } cases[] = {
        {1.0, 2.0, 3.0, true},  {1.0, 1.0, 3.0, true},   {1.0, 3.0, 3.0, true},  {1.0, 0.9, 3.0, false},
        {1.0, 3.1, 3.0, false},
        // wrapping sectors
        {5.5, 0.2, 0.5, true},  {5.5, 6.0, 0.5, true},   {5.5, 5.5, 0.5, true},  {5.5, 3.0, 0.5, false},
        {5.5, 0.6, 0.5, false},
        // negative and large inputs are normalised first
        {-0.5, 0.3, 0.5, true}, {-0.5, -0.3, 0.5, true}, {-0.5, -0.6, 0.5, false}, {1.0, 2.0 + 6.28318, 3.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(angleInSector(c.from, c.a, c.to), c.in) << c.from << " " << c.a << " " << c.to;
}

TEST_F(ZrkTest, ConstructionConvertsTheCharacteristics)
{
    EXPECT_EQ(zrkM.channels, 6);
    // Compared exactly, so the expression has to keep the order of division and multiplication
    // that yields the same rounding.
    EXPECT_EQ(zrkM.sectorWidth, 100.0 / 180 * 3.14159);
    EXPECT_EQ(zrkM.missileSpeed, 5.0);
    EXPECT_EQ(zrkM.reloadInterval, 150.0);
    EXPECT_EQ(zrkM.readyChannels(), 6);
    EXPECT_EQ(zrkM.channelSlots.size(), 6u);
    EXPECT_EQ(zrkM.aimSigma, Point3(0.003, 0.003, 0.003));

    EXPECT_EQ(zrkS.channels, 1);
    EXPECT_EQ(zrkS.sectorWidth, 90.0 / 180 * 3.14159);
    EXPECT_EQ(zrkS.missileSpeed, 3.6);
    EXPECT_EQ(zrkS.reloadInterval, 75.0);
    EXPECT_EQ(zrkS.readyChannels(), 1);
    EXPECT_EQ(zrkS.refire, 1);
    EXPECT_EQ(zrkS.missileStock, 30);
}

// The unknown is the number of steps after which the aircraft is as far from the site as a missile
// has flown. Head-on, 60 - t = 5t gives t = 10 and a point 50 away.
TEST_F(ZrkTest, PredictInterceptSolvesTheMeetingEquation)
{
    const Point3 site = zrkM.position;
    // Shows whether the point was written. Without a real solution it must keep this value, but
    // when the solutions are merely negative it is still computed with steps = -1, as in 50 + 6 *
    // (-1) = 44.
    const Point3 sentinel(7, 7, 7);
    const struct {
        const char* name;
        Point3 offset;  // aircraft relative to the site
        Point3 step;
        double steps;   // -1: no meeting
        Point3 point;   // relative to the site; unused when unchanged is set
        bool unchanged;
    } cases[] = {
        {"motionless", {30, 40, 0}, {0, 0, 0}, 10.0, {30, 40, 0}, false},
        {"head-on", {60, 0, 0}, {-1, 0, 0}, 10.0, {50, 0, 0}, false},
        {"height counts in the distance", {30, 0, 40}, {0, 0, 0}, 10.0, {30, 0, 40}, false},
        {"climb left out of the equation", {30, 40, 0}, {0, 0, 3}, 10.0, {30, 40, 30}, false},
        {"as fast as the missile", {0, 50, 0}, {5, 0, 0}, -1.0, {}, true},
        {"outruns the missile", {0, 50, 0}, {6, 1, 0}, -1.0, {}, true},
        {"both meetings in the past", {50, 0, 0}, {6, 0, 0}, -1.0, {44, 0, 0}, false},
    };
    for (const auto& c : cases) {
        Point3 point = sentinel;
        // Lies outside the expected results, so a case in which steps is never assigned fails.
        double steps = 99;
        zrkM.predictIntercept(site + c.offset, c.step, point, steps);
        EXPECT_NEAR(steps, c.steps, 1e-12) << c.name;
        if (c.unchanged) {
            EXPECT_EQ(point, sentinel) << c.name;
        } else {
            EXPECT_NEAR(point.x, site.x + c.point.x, 1e-9) << c.name;
            EXPECT_NEAR(point.y, site.y + c.point.y, 1e-9) << c.name;
            EXPECT_NEAR(point.z, site.z + c.point.z, 1e-9) << c.name;
        }
    }
}

// The range limits 3 and 100 both count as inside. The sector spans 50 degrees to either side of
// its centre, and the rows stay 0.1 degree off that edge because the site's 3.14159 differs
// slightly from M_PI.
TEST_F(ZrkTest, InZoneTestsRangeInThreeDimensionsAndTheSector)
{
    const struct {
        Point3 rel;
        bool in;
    } cases[] = {
        {{2.5, 0, 0}, false}, {{3.0, 0, 0}, true},   {{100.0, 0, 0}, true}, {{100.5, 0, 0}, false},
        {{0, 0, 50}, true},   {{60, 0, 90}, false},  // 108 away in three dimensions
        {polar(49.9, 50), true}, {polar(50.1, 50), false}, {polar(-49.9, 50), true}, {polar(-50.1, 50), false},
        {polar(180, 50), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrkM.inZone(c.rel), c.in) << c.rel.x << "," << c.rel.y << "," << c.rel.z;
}

// The calls share one site, so their order matters: the accepted turn comes last because it moves
// the sector that the earlier checks rely on.
TEST_F(ZrkTest, CanEngageTurnsTheSectorOnlyWhenTheZoneMisses)
{
    // Inside the sector: accepted as it is.
    EXPECT_TRUE(zrkM.canEngage(&aircraftNear(zrkM, polar(-30, 50))));
    EXPECT_EQ(zrkM.sectorCentre, 0.0);

    // Beyond the range ring: refused, sector untouched.
    EXPECT_FALSE(zrkM.canEngage(&aircraftNear(zrkM, {100.5, 0, 0})));
    // At 90 degrees this aircraft misses the sector as well as the range, so a turn could be
    // considered; the range has to rule it out.
    EXPECT_FALSE(zrkM.canEngage(&aircraftNear(zrkM, {0, 100.5, 0})));
    EXPECT_FALSE(zrkM.canEngage(&aircraftNear(zrkM, {2.5, 0, 0})));
    EXPECT_EQ(zrkM.sectorCentre, 0.0);

    // No meeting at all.
    EXPECT_FALSE(zrkM.canEngage(&aircraftNear(zrkM, {0, 50, 0}, {6, 1, 0})));

    // Due -x, 50 away: outside the sector, so the sector turns to face it.
    EXPECT_TRUE(zrkM.canEngage(&aircraftNear(zrkM, {-50, 0, 0})));
    // The aircraft is motionless, so its meeting point is its own position. With no channel busy
    // the sector centres on that azimuth, taken straight from atan2 and therefore the full value
    // of pi.
    EXPECT_EQ(zrkM.sectorCentre, std::atan2(0.0, -50.0));
    EXPECT_NEAR(zrkM.sectorCentre, 3.1416, 1e-4);
}

TEST_F(ZrkTest, MinimumRangeIsInclusiveForTheZoneButNotForATurn)
{
    Plane& ahead = aircraftNear(zrkM, {3.0, 0, 0});
    EXPECT_TRUE(zrkM.inZone(ahead.position - zrkM.position));
    EXPECT_TRUE(zrkM.canEngage(&ahead));
    // At exactly 3.0 the zone accepts but a turn refuses, so the turn needs a range strictly above
    // the minimum.
    EXPECT_FALSE(zrkM.turnSector(&ahead));

    Plane& behind = aircraftNear(zrkM, {-3.0, 0, 0});
    // Behind the site the sector misses, which leaves the turn to decide, and at 3.0 that refuses
    // too.
    EXPECT_FALSE(zrkM.canEngage(&behind));
    EXPECT_EQ(zrkM.sectorCentre, 0.0);
}

// An accepted turn puts the centre at the mean of the busy azimuths and the new one: (10 + 100) /
// 2 = 55, or (10 + 30 + 100) / 3 for two. A target more than the 100-degree sector width from a
// busy azimuth is refused: 120 is 110 from 10, and -75 is 105 from 30.
TEST_F(ZrkTest, TurnSectorKeepsTheMissilesInFlightInside)
{
    const struct {
        const char* name;
        std::vector<double> busy;  // azimuths of the busy channels' meeting points, degrees
        double centre;             // sector centre before, degrees
        double target;             // azimuth of the new meeting point, degrees
        bool accepted;
        double newCentre;          // radians
        // Rows that leave this out use 50, well inside the range limits, so that the angles alone
        // decide.
        double range = 50;         // of the new meeting point from the site
    } cases[] = {
        {"one busy, within the window", {10}, 10, 100, true, 55 * kDegree},
        {"one busy, beyond the window", {10}, 10, 120, false, 10 * kDegree},
        {"two busy narrow the window", {10, 30}, 20, 100, true, 140.0 / 3 * kDegree},
        {"two busy, below the window", {10, 30}, 20, -75, false, 20 * kDegree},
        // Meeting points on both sides of +x: the mean of the normalised
        // azimuths (2π taken as 6.28318) lies on the far side.
        {"wrap past zero", {-10}, -10, 60, true, (60 * kDegree + (-10 * kDegree + 6.28318)) / 2},
        // Within the window but out of range: refused, the sector left alone.
        {"beyond the range", {10}, 10, 100, false, 10 * kDegree, 120},
        {"inside the least range", {10}, 10, 100, false, 10 * kDegree, 2},
        {"idle site, beyond the range", {}, 10, 100, false, 10 * kDegree, 120},
    };
    for (const auto& c : cases) {
        // A new site for each row, so that a sector turned in one case does not carry into the
        // next.
        ZRK site(world, zrkM.position, kZrkMCharacteristics, 600);
        for (std::size_t i = 0; i < c.busy.size(); ++i) {
            // Imitates a launch by filling in the channel fields directly. No missile is created,
            // and the site is not stepped in this test.
            site.channelSlots[i].busy = 1;
            site.channelSlots[i].interceptPoint = site.position + polar(c.busy[i], 50);
        }
        // Must agree with the busy flags set above, as it would after real launches.
        site.freeChannels -= static_cast<int>(c.busy.size());
        site.sectorCentre = c.centre * kDegree;
        Plane& target = aircraftNear(site, polar(c.target, c.range));

        EXPECT_EQ(site.canEngage(&target), c.accepted) << c.name;
        EXPECT_NEAR(site.sectorCentre, c.newCentre, 1e-12) << c.name;
    }
}

TEST_F(ZrkTest, LaunchAimsTheMissileAtTheDisturbedMeetingPoint)
{
    world.simTime = 124;
    Plane& target = aircraftNear(zrkM, {60, 0, 0}, {-1, 0, 0});
    const Point3 radarError(0.01, -0.02, 0.005);

    // Draws the site's own aim noise in advance, with the same sigmas as aimSigma. Reseeding
    // before engage() makes the site draw the same values, so the results can be compared exactly.
    world.random.srand(77);
    const Point3 own = world.random.gaussNoise3(0.003, 0.003, 0.003);
    const Point3 off = own + radarError;
    Point3 expectedPoint;
    double steps = 0;
    zrkM.predictIntercept(target.position + off, target.direction, expectedPoint, steps);
    // Makes sure the launch goes by the predicted meeting and not by the fallback for aircraft
    // that cannot be met.
    ASSERT_GT(steps, 0);

    world.random.srand(77);
    zrkM.engage(&target, radarError);

    const GuidanceChannel& channel = zrkM.channelSlots[0];
    EXPECT_EQ(channel.busy, 1);
    EXPECT_EQ(channel.aimOffset, off);
    EXPECT_EQ(channel.interceptPoint, expectedPoint);
    ASSERT_EQ(world.rockets.size(), 1u);
    EXPECT_EQ(channel.missile, &world.rockets.back());
    EXPECT_EQ(channel.missile->target, &target);
    EXPECT_EQ(channel.missile->position, zrkM.position);
    // Computed from the disturbed point and not written as a constant: the distance is close to
    // 50, so a small error decides whether the division truncates to 9 or 10.
    EXPECT_EQ(channel.missile->stepsLeft, static_cast<int>(distance(expectedPoint, zrkM.position) / 5.0));
    EXPECT_EQ(zrkM.freeChannels, 5);
    EXPECT_EQ(zrkM.readyMissiles, 5);
    EXPECT_EQ(zrkM.readyChannels(), 5);
    ASSERT_EQ(lines().size(), 1u);
    // The whole string is compared, including the two spaces before the preposition.
    EXPECT_EQ(lines()[0], "[ 124 ]: (6-ЗРК) Выпущена ракета по самолету  с ИН " + std::to_string(target.id) + ".");

    // The next launch takes the next free channel.
    zrkM.engage(&target, radarError);
    EXPECT_EQ(zrkM.channelSlots[1].busy, 1);
    EXPECT_EQ(zrkM.channelSlots[1].missile, &world.rockets.back());
    EXPECT_EQ(world.rockets.size(), 2u);
}

// With no solution the missile is still launched, at the aircraft's current position plus the aim
// error. The radar error is zero here, so the offset is the site's own noise alone.
TEST_F(ZrkTest, LaunchWithoutAMeetingAimsAtTheDisturbedPosition)
{
    // Faster than ZRK-S's missile and crossing: no real meeting.
    Plane& target = aircraftNear(zrkS, {0, 50, 0}, {10, 0, 0});
    world.random.srand(5);
    const Point3 off = world.random.gaussNoise3(0.003, 0.003, 0.003);
    world.random.srand(5);
    zrkS.engage(&target, {0, 0, 0});

    const GuidanceChannel& channel = zrkS.channelSlots[0];
    EXPECT_EQ(channel.busy, 1);
    EXPECT_EQ(channel.interceptPoint, target.position + off);
    EXPECT_EQ(world.rockets.size(), 1u);
    EXPECT_EQ(zrkS.readyChannels(), 0);
}

TEST_F(ZrkTest, LaunchWithoutAFreeChannelDoesNothing)
{
    Plane& target = aircraftNear(zrkS, {40, 0, 0});
    zrkS.engage(&target, {0, 0, 0});
    lines().clear();
    zrkS.readyMissiles = 1;  // a missile on the launcher, but the channel is busy

    // Peeks at the draw that follows this seed and then rewinds, so the last check can tell
    // whether engage() used the generator.
    world.random.srand(3);
    const double next = world.random.uniformRandom();
    world.random.srand(3);
    zrkS.engage(&target, {0, 0, 0});
    EXPECT_EQ(world.rockets.size(), 1u);
    EXPECT_EQ(zrkS.readyMissiles, 1);
    EXPECT_EQ(zrkS.freeChannels, 0);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(world.random.uniformRandom(), next);  // no draw was made
}

// The number of ready channels is the smaller of free channels and ready missiles. After the four
// missiles resolve, 6 channels are free but 2 missiles are ready, so the answer stays 2 until the
// reload.
TEST_F(ZrkTest, ReadyChannelsFollowLaunchesResolutionsAndTheReload)
{
    Plane& target = aircraftNear(zrkM, {42, 0, 0});
    for (int i = 0; i < 4; ++i)
        zrkM.engage(&target, {5, 0, 0});  // certain misses: no kill disturbs the count
    EXPECT_EQ(zrkM.readyChannels(), 2);

    stepTimes(zrkM, 10);  // aimed 47 away: resolved on the tenth step
    EXPECT_EQ(zrkM.freeChannels, 6);
    EXPECT_EQ(zrkM.readyMissiles, 2);
    EXPECT_EQ(zrkM.readyChannels(), 2);

    stepTimes(zrkM, 139);  // step 149: not yet
    EXPECT_EQ(zrkM.readyChannels(), 2);
    zrkM.step();  // step 150
    EXPECT_EQ(zrkM.readyChannels(), 6);
    // The reload moved four missiles from the stock to the launchers, leaving 146 of 150.
    EXPECT_EQ(zrkM.missileStock, 146);
    EXPECT_EQ(zrkM.stepsSinceReload, 0);
}

TEST_F(ZrkTest, SingleChannelSiteWaitsForBothResolutionAndReload)
{
    Plane& target = aircraftNear(zrkS, {30, 0, 0});
    zrkS.engage(&target, {5, 0, 0});
    EXPECT_EQ(zrkS.readyChannels(), 0);
    // Aimed 35 away at speed 3.6, 9.72 truncates to 9, so the missile resolves on the tenth step.
    // The miss cannot lead to a second shot because no missile is ready.
    stepTimes(zrkS, 10);  // resolved: the channel is free, the launcher empty
    EXPECT_EQ(zrkS.freeChannels, 1);
    EXPECT_EQ(zrkS.readyChannels(), 0);
    stepTimes(zrkS, 64);  // step 74
    EXPECT_EQ(zrkS.readyChannels(), 0);
    zrkS.step();  // step 75
    EXPECT_EQ(zrkS.readyChannels(), 1);
    EXPECT_EQ(zrkS.missileStock, 29);

    // The rhythm does not depend on firing: a full launcher stays full.
    stepTimes(zrkS, 75);
    // The interval has passed again with nothing missing, so the stock is not touched.
    EXPECT_EQ(zrkS.readyMissiles, 1);
    EXPECT_EQ(zrkS.missileStock, 29);
}

// A reload moves the smaller of shortfall and stock. The first one lacks 5 but has 3, giving 1 + 3
// = 4; the second finds an empty stock and changes nothing.
TEST_F(ZrkTest, ReloadFromAStockThatDoesNotCoverTheShortfall)
{
    zrkM.readyMissiles = 1;
    zrkM.missileStock = 3;
    stepTimes(zrkM, 150);
    EXPECT_EQ(zrkM.readyMissiles, 4);
    EXPECT_EQ(zrkM.missileStock, 0);
    zrkM.readyMissiles = 2;
    stepTimes(zrkM, 150);
    EXPECT_EQ(zrkM.readyMissiles, 2);
    EXPECT_EQ(zrkM.missileStock, 0);

    // A stock exactly equal to the shortfall fills the launchers.
    zrkS.readyMissiles = 0;
    zrkS.missileStock = 1;
    stepTimes(zrkS, 75);
    EXPECT_EQ(zrkS.readyMissiles, 1);
    EXPECT_EQ(zrkS.missileStock, 0);
}

TEST_F(ZrkTest, HitKillsTheAircraftAndFreesTheChannel)
{
    Plane& target = aircraftNear(zrkM, {42, 0, 0});
    target.engaged = 1;
    // The aim noise lowers the chance a little, since it falls with miss distance. Starting from
    // 1.5 keeps it above 1 for noise of this size.
    zrkM.maxKillProbability = 1.5;  // every draw falls below the chance
    zrkM.engage(&target, {0, 0, 0});
    lines().clear();
    // Taken while the channel is busy, so the missile can still be inspected after the channel is
    // released.
    Rocket* missile = zrkM.channelSlots[0].missile;

    world.simTime = 16;
    // 42 / 5 gives 8 whole steps, so nothing may be resolved or logged yet; the ninth step
    // decides.
    stepTimes(zrkM, 8);
    EXPECT_EQ(missile->alive(), 1.0);
    EXPECT_TRUE(lines().empty());
    world.simTime = 18;
    zrkM.step();
    EXPECT_EQ(target.alive(), 0.0);
    EXPECT_EQ(missile->alive(), 0.0);
    EXPECT_EQ(zrkM.channelSlots[0].busy, 0);
    EXPECT_EQ(zrkM.freeChannels, 6);
    const std::vector<std::string> expected = {"[ 18 ]: (6-ЗРК) Самолет с ИН " + std::to_string(target.id) +
                                               " уничтожен."};
    EXPECT_EQ(lines(), expected);
}

TEST_F(ZrkTest, MultiChannelMissReportsTheTrackLost)
{
    Plane& target = aircraftNear(zrkM, {42, 0, 0});
    target.engaged = 1;
    // Puts the aim point about 1 away from the aircraft, beyond the 0.2 at which the kill
    // probability reaches 0, so the miss is certain whatever is drawn.
    zrkM.engage(&target, {1, 0, 0});  // an aim error beyond the kill radius
    lines().clear();
    world.simTime = 300;
    stepTimes(zrkM, 9);

    const std::string id = std::to_string(target.id);
    // The loss of the track is logged before the miss. Strings are matched exactly, including the
    // ё in the first line and the е in the second.
    const std::vector<std::string> expected = {
        "[ 300 ]: Самолёт с ИН=" + id + " потерян из поля зрения!",
        "[ 300 ]: (6-ЗРК) Самолет с ИН " + id + " не уничтожен.",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(target.engaged, 0);
    EXPECT_EQ(target.alive(), 1.0);
    EXPECT_EQ(zrkM.freeChannels, 6);
    EXPECT_EQ(world.rockets.front().alive(), 0.0);
}

// engage() does nothing without a free channel, so the site's one channel must be released before
// the second shot. The launch message comes first because the new missile is fired before the miss
// is reported.
TEST_F(ZrkTest, SingleChannelMissFiresASecondShotWhenItCan)
{
    Plane& target = aircraftNear(zrkS, {30, 0, 0});
    target.engaged = 1;
    zrkS.engage(&target, {1, 0, 0});
    zrkS.readyMissiles = 1;  // as if the launcher had been refilled meanwhile
    lines().clear();
    world.simTime = 40;
    stepTimes(zrkS, 9);  // resolved on the ninth step
    ASSERT_EQ(lines().size(), 2u);

    const std::string id = std::to_string(target.id);
    const std::vector<std::string> expected = {
        "[ 40 ]: (1-ЗРК) Выпущена ракета по самолету  с ИН " + id + ".",
        "[ 40 ]: (1-ЗРК) Самолет с ИН " + id + " не уничтожен. Повторный выстрел.",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(target.engaged, 1);
    ASSERT_EQ(world.rockets.size(), 2u);
    EXPECT_EQ(world.rockets.front().alive(), 0.0);
    // The second missile is not flown in the step that fired it; it carries
    // no radar error this time.
    const GuidanceChannel& channel = zrkS.channelSlots[0];
    EXPECT_EQ(channel.busy, 1);
    EXPECT_EQ(channel.missile, &world.rockets.back());
    EXPECT_EQ(channel.missile->position, zrkS.position);
    // The first shot's radar error of 1 would exceed this limit, while the site's own noise has a
    // sigma of just 0.003 per axis.
    EXPECT_LT(channel.aimOffset.length(), 0.1);
    EXPECT_EQ(zrkS.readyMissiles, 0);
}

TEST_F(ZrkTest, SingleChannelMissWithoutASecondShotLosesTheTrack)
{
    const struct {
        const char* name;
        // Relative to the site. At (0, 40, 0) the aircraft is 90 degrees off the centre, outside
        // the 45-degree half sector, so the reach test turns the sector to face it. At 200 it is
        // out of range and the sector stays put.
        Point3 movedTo;  // where the aircraft is when the missile resolves
        int readyMissiles;
        double sectorCentreAfter;
    } cases[] = {
        // No missile ready: the reach test still runs first and turns the sector.
        {"no missile ready", {0, 40, 0}, 0, std::atan2(40.0, 0.0)},
        {"out of reach", {200, 0, 0}, 1, 0.0},
    };
    for (const auto& c : cases) {
        ZRK site(world, zrkS.position, kZrkSCharacteristics, 500);
        Plane& target = aircraftNear(site, {30, 0, 0});
        target.engaged = 1;
        site.engage(&target, {1, 0, 0});
        // Overrides what the launch left, so that each row fails for its own reason: an empty
        // launcher or an aircraft out of reach.
        site.readyMissiles = c.readyMissiles;
        // Moved after the launch, so the missile keeps its old aim point and misses when it
        // resolves on the ninth step.
        target.position = site.position + c.movedTo;
        lines().clear();
        stepTimes(site, 9);

        const std::string id = std::to_string(target.id);
        const std::vector<std::string> expected = {
            "[ 0 ]: Самолёт с ИН=" + id + " потерян из поля зрения!",
            "[ 0 ]: (1-ЗРК) Самолет с ИН " + id + " не уничтожен и вышел из зоны (или нет ракет).",
        };
        EXPECT_EQ(lines(), expected) << c.name;
        EXPECT_EQ(target.engaged, 0) << c.name;
        EXPECT_EQ(site.freeChannels, 1) << c.name;
        // An unchanged count confirms that no second missile was fired.
        EXPECT_EQ(site.readyMissiles, c.readyMissiles) << c.name;
        EXPECT_EQ(site.sectorCentre, c.sectorCentreAfter) << c.name;
    }
}
