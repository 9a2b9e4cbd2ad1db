/*
 * Exercises the radar's step against a real battle world: detection turns the tracked raid
 * aircraft into candidates, the free weapons become columns, the pairs are rated in a matrix, and
 * the chosen pairs are dispatched to the SAM sites or the airfield. Some tests call these stages
 * one by one, in that order, because rating needs both candidates and columns; others run the
 * whole step. All of them change the live world directly to set up a situation. Tests of aiming
 * errors share the world's random stream with the radar: they seed it, draw the expected numbers,
 * seed it again and run the step, so the order of draws is part of what is tested.
 */
#include "battle/BattleWorld.h"
#include "battle/EventLog.h"
#include "model/Random.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/PlaneLists.h"
#include "units/Airdrom.h"
#include "units/Battlefield.h"
#include "units/RLS.h"
#include "units/ZRK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = M_PI / 180.0;

// A ground-level offset at the given azimuth, counted from the x axis towards y. Added to a site's
// position it gives a point at that bearing and distance from the site.
Point3 polar(double degrees, double r) { return {r * std::cos(degrees * kDegree), r * std::sin(degrees * kDegree), 0.0}; }

// Gives every test its own battle world. The accessors look the objects up through the current
// world on each call, so they stay right after a test replaces it, while references taken earlier
// do not.
class RlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed seed makes runs repeatable; tests that depend on particular draws seed the
        // stream again themselves.
        battle = std::make_unique<BattleWorld>(Scenario{}, 99);
    }
    void TearDown() override { battle.reset(); }

    Battlefield& world() { return battle->battlefield(); }

    RLS& radar() { return battle->radar(); }
    ZRK& zrkM() { return battle->zrkM(); }
    ZRK& zrkS() { return battle->zrkS(); }
    Airdrom& airfield() { return battle->airfield(); }

    // A motionless raid aircraft at `at`; by default already seen three
    // steps running, so that it is offered at the next radar step.
    Plane& raidPlane(Point3 at, bool bomber = true, int streak = 3)
    {
        // The aircraft is set up first and then added, and the caller gets a reference to the
        // element in the world's list, not to this local. Tests hold such references while further
        // aircraft are added, so the list must not move its elements when it grows.
        Plane plane(world(), at.x, at.y, at.z, false, bomber);
        // With no movement the expected meeting point is where the aircraft stands, which lets
        // tests choose bearings and distances from a site exactly.
        plane.direction = {0, 0, 0};
        plane.state = Attack;
        plane.detectionStreak = streak;
        world().addPlane(plane);
        return world().planes.back();
    }

    // Writes the columns as text, one character per column, using the character value of the kind:
    // "1" for ZRK-S, "c" for a ZRK-M channel, "p" for an interceptor.
    std::string columnText() const
    {
        std::string s;
        for (ColumnKind k : battle->radar().columns)
            s += static_cast<char>(k);
        return s;
    }

    // A site without ready missiles offers no column, so after this only the airfield's
    // interceptors are left to choose from.
    void noSamColumns()
    {
        zrkS().readyMissiles = 0;
        zrkM().readyMissiles = 0;
    }

    std::unique_ptr<BattleWorld> battle;
};

}  // namespace

TEST_F(RlsTest, SeesOnlyInsideTheHorizontalCircle)
{
    // The comparison is strict and ignores height: exactly 300 is outside, while 299.9 is inside
    // even at height 5000. On the diagonal, 212.1 in both axes gives about 299.95 and is seen;
    // 212.2 gives about 300.10 and is not.
    const struct {
        Point3 at;
        bool seen;
    } cases[] = {
        {{300, 0, 0}, false},     {{299.9, 0, 0}, true},      {{299.9, 0, 5000}, true},  {{0, -300, 0}, false},
        {{212.1, 212.1, 0}, true}, {{212.2, -212.2, 0}, false}, {{-1000, -1000, -1000}, false},
    };
    for (const auto& c : cases) {
        world().planes.clear();
        Plane& plane = raidPlane(c.at, true, 2);
        // Starting from a streak of 2 and a total of 5 tells the two counters apart: a sighting
        // makes them 3 and 6, a miss resets the streak to 0 but leaves the total at 5.
        plane.timesSeen = 5;
        radar().detect(raidPlanesOf(world().planes));
        EXPECT_EQ(plane.detectionStreak, c.seen ? 3 : 0) << c.at.x << "," << c.at.y << "," << c.at.z;
        EXPECT_EQ(plane.timesSeen, c.seen ? 6 : 5) << c.at.x << "," << c.at.y << "," << c.at.z;
        // Candidates are pointers to aircraft, so they are dropped before the next case clears the
        // list they point into.
        radar().candidates.clear();
    }
}

TEST_F(RlsTest, RingEdgeIsTheRootsComparisonToTheLastBit)
{
    // Aircraft a few units in the last place either side of the ring, for
    // the default range and for ranges whose square is not a double.
    for (const double range : {300.0, 123.456, 0.1, 77777.7}) {
        SCOPED_TRACE(range);
        radar().detectionRange = range;
        for (const double angle : {0.0, 45.0, 123.0}) {
            const double c = std::cos(angle * kDegree);
            const double s = std::sin(angle * kDegree);
            double r = range;
            // Moves four representable values below the range; the nine rounds that follow then
            // run from there through the range itself to four values above it.
            for (int i = 0; i < 4; ++i)
                r = std::nextafter(r, 0.0);
            for (int i = 0; i < 9; ++i, r = std::nextafter(r, 2 * range)) {
                world().planes.clear();
                Plane& plane = raidPlane({r * c, r * s, 0}, true, 0);
                const double x = plane.position.x;
                const double y = plane.position.y;
                // The expectation is worked out from the stored coordinates, not from r, because
                // multiplying by the cosine and sine rounds. Comparing squares instead of the root
                // could give another answer this close to the edge.
                const bool seen = std::sqrt(x * x + y * y) < range;
                radar().detect(raidPlanesOf(world().planes));
                EXPECT_EQ(plane.timesSeen, seen ? 1 : 0) << std::hexfloat << x << "," << y;
            }
        }
    }
}

TEST_F(RlsTest, OffersAnAircraftOnItsFourthStepInARow)
{
    Plane& plane = raidPlane({100, 0, 0}, true, 0);
    std::vector<bool> offered;
    // Calls detection alone, so nothing is designated and the aircraft stays free to be offered
    // again. The candidates are emptied by hand here, as a full step would do at its end.
    auto detectOnce = [&] {
        radar().detect(raidPlanesOf(world().planes));
        offered.push_back(!radar().candidates.empty());
        radar().candidates.clear();
    };
    for (int i = 0; i < 5; ++i)
        detectOnce();
    plane.position = {400, 0, 0};  // one step outside starts the count again
    detectOnce();
    plane.position = {100, 0, 0};
    for (int i = 0; i < 4; ++i)
        detectOnce();
    // Five steps inside offer it on the fourth and fifth; the step outside breaks the row, and the
    // next four again offer it only on the last. The total is not reset by the gap: 5 + 4 = 9
    // sightings.
    EXPECT_EQ(offered, (std::vector<bool>{false, false, false, true, true, false, false, false, false, true}));
    EXPECT_EQ(plane.timesSeen, 9);
}

// The same count seen through the whole step: three steps leave the aircraft unengaged even though
// weapons are free, and the fourth designates it.
TEST_F(RlsTest, FirstDesignationComesOnTheFourthRadarStep)
{
    Plane& plane = raidPlane({100, 0, 0}, true, 0);
    for (int step = 1; step <= 3; ++step) {
        radar().step(raidPlanesOf(world().planes));
        EXPECT_EQ(plane.engaged, 0) << step;
    }
    radar().step(raidPlanesOf(world().planes));
    EXPECT_EQ(plane.engaged, 1);
    EXPECT_TRUE(radar().candidates.empty());  // emptied at the end of every step
    EXPECT_TRUE(radar().columns.empty());
}

TEST_F(RlsTest, InterceptorsAreNeverCandidatesOrCounted)
{
    Plane interceptor(world(), 50, 0, 0, true, false);
    // A streak of 3 would get a raid aircraft in range offered at once, so nothing but its being
    // an interceptor keeps this one out.
    interceptor.detectionStreak = 3;
    world().addPlane(interceptor);
    Plane& inside = world().planes.back();
    // The local is reused for the second aircraft. The world holds its own copy, so moving the
    // local leaves the first one at 50.
    interceptor.position = {0, 350, 0};
    world().addPlane(interceptor);
    Plane& outside = world().planes.back();

    // The battle never hands the radar its interceptors; one among the
    // tracks all the same is seen, but never offered or counted.
    radar().detect({&inside, &outside});
    EXPECT_TRUE(radar().candidates.empty());
    EXPECT_EQ(inside.timesSeen, 0);
    EXPECT_EQ(inside.detectionStreak, 3);
    // Leaving the circle still resets the streak of an interceptor, unlike a sighting, which
    // changes neither of its counters.
    EXPECT_EQ(outside.detectionStreak, 0);
}

TEST_F(RlsTest, EngagedOrReturningAircraftAreCountedButNotOffered)
{
    // All three are in range with a full streak, so they differ only in what should rule them out:
    // being engaged already, or flying home.
    Plane& engaged = raidPlane({50, 0, 0});
    engaged.engaged = 1;
    Plane& returning = raidPlane({60, 0, 0});
    returning.state = Return;
    Plane& free = raidPlane({70, 0, 0});
    radar().detect(raidPlanesOf(world().planes));
    EXPECT_EQ(radar().candidates, std::vector<Plane*>{&free});
    EXPECT_EQ(engaged.timesSeen, 1);
    EXPECT_EQ(returning.timesSeen, 1);
    // The streak stays at 3 although this step added a sighting to the total.
    EXPECT_EQ(engaged.detectionStreak, 3);
}

TEST_F(RlsTest, ColumnsComeInTheirFixedOrderAndCounts)
{
    // The order is ZRK-S, ZRK-M, airfield. ZRK-S gives at most one column; ZRK-M gives as many as
    // the smaller of its ready missiles and free channels, so 4 ready gives "cccc" and 2 free
    // gives "cc"; the airfield gives one per aircraft ready on the ground. An object with life at
    // or below 0 gives none.
    const struct {
        const char* name;
        std::function<void(BattleWorld&)> setUp;
        std::string columns;
    } cases[] = {
        {"fresh battle", [](BattleWorld&) {}, "1cccccc" + std::string(12, 'p')},
        {"ZRK-S channel busy", [](BattleWorld& w) { w.zrkS().freeChannels = 0; }, "cccccc" + std::string(12, 'p')},
        {"ZRK-S out of missiles", [](BattleWorld& w) { w.zrkS().readyMissiles = 0; }, "cccccc" + std::string(12, 'p')},
        {"ZRK-S destroyed", [](BattleWorld& w) { w.zrkS().life = 0; }, "cccccc" + std::string(12, 'p')},
        {"ZRK-S never more than one",
         [](BattleWorld& w) {
             w.zrkS().readyMissiles = 3;
             w.zrkS().freeChannels = 3;
         },
         "1cccccc" + std::string(12, 'p')},
        {"ZRK-M with four ready", [](BattleWorld& w) { w.zrkM().readyMissiles = 4; }, "1cccc" + std::string(12, 'p')},
        {"ZRK-M with two free", [](BattleWorld& w) { w.zrkM().freeChannels = 2; }, "1cc" + std::string(12, 'p')},
        {"ZRK-M destroyed", [](BattleWorld& w) { w.zrkM().life = -5; }, "1" + std::string(12, 'p')},
        {"three interceptors on the ground", [](BattleWorld& w) { w.airfield().readyOnGround = 3; }, "1ccccccppp"},
        {"airfield destroyed", [](BattleWorld& w) { w.airfield().life = 0; }, "1cccccc"},
        {"nothing free",
         [](BattleWorld& w) {
             w.zrkS().readyMissiles = 0;
             w.zrkM().readyMissiles = 0;
             w.airfield().readyOnGround = 0;
         },
         ""},
    };
    for (const auto& c : cases) {
        battle.reset();  // the old world empties the registry as it goes
        battle = std::make_unique<BattleWorld>(Scenario{}, 99);
        c.setUp(*battle);
        radar().collectColumns();
        EXPECT_EQ(columnText(), c.columns) << c.name;
    }
}

TEST_F(RlsTest, RatingsAreWeightTimesKillChanceTimesFeasibility)
{
    // The escort comes first in the aircraft list, so it is row 0.
    Plane& escort = raidPlane(Scenario{}.zrkS + Point3(-60, 0, 0), false);  // ZRK-S only
    Plane& bomber = raidPlane(Scenario{}.zrkM + Point3(0, 60, 0), true);    // ZRK-M only
    // Two missiles and one interceptor keep the matrix small: with the ZRK-S column that makes
    // four columns for two aircraft.
    zrkM().readyMissiles = 2;
    airfield().readyOnGround = 1;
    radar().detect(raidPlanesOf(world().planes));
    radar().collectColumns();
    ASSERT_EQ(columnText(), "1ccp");
    ASSERT_EQ(radar().candidates, (std::vector<Plane*>{&escort, &bomber}));

    const EfficiencyMatrix e = radar().rateCandidates();
    ASSERT_EQ(e.rows, 2);
    ASSERT_EQ(e.cols, 4);
    // The values lie column by column, so the index is column times rows plus row: index 3 is 1 *
    // 2 + 1, the bomber against the first "c". A site that cannot reach the aircraft rates 0. In
    // the shared "p" column the bomber counts twice as much as the escort.
    const std::vector<double> expected = {
        0.75, 0.0,  // "1": escort, bomber
        0.0,  1.6,  // "c"
        0.0,  1.6,  // "c"
        0.5,  1.0,  // "p"
    };
    ASSERT_EQ(e.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(e.values[i], expected[i]) << i;
    // Rating the pairs turned each site towards the aircraft it can reach.
    EXPECT_EQ(zrkS().sectorCentre, std::atan2(0.0, -60.0));
    EXPECT_EQ(zrkM().sectorCentre, std::atan2(60.0, 0.0));
}

TEST_F(RlsTest, EachCandidateIsRatedAgainstAllColumnsBeforeTheNext)
{
    // One missile of ZRK-M in flight towards azimuth 0: new meeting points
    // must lie within 100° of it. The sector starts centred on 80°.
    GuidanceChannel& busy = zrkM().channelSlots[0];
    // The busy slot and the count of free channels are separate fields, so both are set by hand to
    // agree: one busy and five free of the six.
    busy.busy = 1;
    busy.interceptPoint = Scenario{}.zrkM + polar(0, 50);
    zrkM().freeChannels = 5;
    zrkM().readyMissiles = 2;
    zrkM().sectorCentre = 80 * kDegree;
    zrkS().readyMissiles = 0;
    airfield().readyOnGround = 0;

    // In the sector as it stands, but beyond the window of a turn.
    Plane& first = raidPlane(Scenario{}.zrkM + polar(120, 50));
    // Outside the sector; turning to it (centre 5°) leaves the first one out.
    Plane& second = raidPlane(Scenario{}.zrkM + polar(10, 50));
    radar().detect(raidPlanesOf(world().planes));
    radar().collectColumns();
    ASSERT_EQ(columnText(), "cc");
    ASSERT_EQ(radar().candidates, (std::vector<Plane*>{&first, &second}));

    // The first aircraft, at 120°, is 40° from the sector's centre and can be engaged without a
    // turn. The second, at 10°, makes the site turn to 5°, halfway between it and the missile at
    // 0°. Rating column by column would come back to the first aircraft after that turn and give
    // it 0 in the second column.
    const EfficiencyMatrix e = radar().rateCandidates();
    EXPECT_EQ(e.at(0, 0), 1.6);
    EXPECT_EQ(e.at(0, 1), 1.6);  // rated before the turn towards the second
    EXPECT_EQ(e.at(1, 0), 1.6);
    EXPECT_EQ(e.at(1, 1), 1.6);
    EXPECT_NEAR(zrkM().sectorCentre, 5 * kDegree, 1e-12);
}

TEST_F(RlsTest, InterceptorDesignationCarriesAShrinkingAimError)
{
    noSamColumns();
    Plane& bomber = raidPlane({150, -100, 20});
    // The spread is 15 * exp(-0.5 * n) for n sightings, this step included. With n = 10 that is
    // about 0.101, so an aircraft watched for longer gets a more exact interceptor.
    bomber.timesSeen = 9;  // seen for the tenth time in this step

    world().random.srand(555);
    // Draws the expected error just as the dispatch must: three normal values, each shifted by
    // 0.002, then one uniform factor that scales all three. Another order or an additional draw
    // would change the result.
    const double s = 15.0 * std::exp(-5.0);
    const double x = world().random.gaussRandom(0, s) + 0.002;
    const double y = world().random.gaussRandom(0, s) + 0.002;
    const double z = world().random.gaussRandom(0, s) + 0.002;
    const double u = world().random.uniformRandom();
    EXPECT_NEAR(s, 0.101, 5e-4);

    // Back to the same seed, so that the step sees the very numbers drawn above and exact
    // comparison is possible.
    world().random.srand(555);
    radar().step(raidPlanesOf(world().planes));
    EXPECT_EQ(radar().assignment, (std::vector<AssignmentPair>{{0, 0}}));
    EXPECT_EQ(bomber.engaged, 1);
    // Dispatching an interceptor adds an aircraft to the world, so it is the last one in the list.
    const Plane& interceptor = world().planes.back();
    ASSERT_TRUE(interceptor.isInterceptor());
    EXPECT_EQ(interceptor.target, &bomber);
    EXPECT_EQ(interceptor.destination, bomber.position + Point3(x, y, z) * u);
    EXPECT_EQ(world().log.linesWithoutSink(), std::vector<std::string>{"[ 0 ]: Аэродром обороны посылает истребитель на самолёт с ИН=" +
                                                           std::to_string(bomber.id) + " !"});
}

TEST_F(RlsTest, PairsAreDispatchedInOrderWithTheirDrawsInterleaved)
{
    // Within ZRK-M's reach only, then out of every SAM site's reach.
    Plane& near = raidPlane(Scenario{}.zrkM + Point3(0, 60, 0));
    Plane& far = raidPlane({200, 100, 0}, false);
    // Two earlier sightings and the one in this step make three, hence the factor 3 in the
    // expected spread below.
    far.timesSeen = 2;

    world().random.srand(4321);
    // For a SAM launch the radar's error is drawn before the site's own. Those six normal values
    // come first because the near aircraft is row 0, and the interceptor's draws follow.
    const Point3 radarError = world().random.gaussNoise3(0.01, 0.01, 0.01);
    const Point3 ownError = world().random.gaussNoise3(0.003, 0.003, 0.003);
    const double s = 15.0 * std::exp(-0.5 * 3);
    const double x = world().random.gaussRandom(0, s) + 0.002;
    const double y = world().random.gaussRandom(0, s) + 0.002;
    const double z = world().random.gaussRandom(0, s) + 0.002;
    const double u = world().random.uniformRandom();
    // One draw past the expected end. Finding the same value after the step proves that the step
    // used exactly as many numbers as were drawn here.
    const double next = world().random.uniformRandom();

    world().random.srand(4321);
    radar().step(raidPlanesOf(world().planes));
    // One aircraft per column of "1cccccc" and twelve "p": the aircraft
    // choose, each its best column.
    EXPECT_EQ(radar().assignment, (std::vector<AssignmentPair>{{0, 1}, {1, 7}}));
    EXPECT_EQ(near.engaged, 1);
    EXPECT_EQ(far.engaged, 1);
    EXPECT_EQ(zrkM().channelSlots[0].busy, 1);
    EXPECT_EQ(zrkM().channelSlots[0].aimOffset, ownError + radarError);
    EXPECT_EQ(zrkS().channelSlots[0].busy, 0);
    EXPECT_EQ(world().planes.back().destination, far.position + Point3(x, y, z) * u);
    EXPECT_EQ(world().random.uniformRandom(), next);

    const std::vector<std::string> expected = {
        "[ 0 ]: (6-ЗРК) Выпущена ракета по самолету  с ИН " + std::to_string(near.id) + ".",
        "[ 0 ]: Аэродром обороны посылает истребитель на самолёт с ИН=" + std::to_string(far.id) + " !",
    };
    EXPECT_EQ(world().log.linesWithoutSink(), expected);
}

TEST_F(RlsTest, SingleChannelDesignationUsesTheSamError)
{
    // Removing the other two sources leaves the "1" column as the only choice. The error is made
    // up of the same two draws, in the same order, as for ZRK-M.
    zrkM().readyMissiles = 0;
    airfield().readyOnGround = 0;
    Plane& bomber = raidPlane(Scenario{}.zrkS + Point3(-50, 0, 0));
    world().random.srand(77);
    const Point3 radarError = world().random.gaussNoise3(0.01, 0.01, 0.01);
    const Point3 ownError = world().random.gaussNoise3(0.003, 0.003, 0.003);
    world().random.srand(77);
    radar().step(raidPlanesOf(world().planes));
    EXPECT_EQ(bomber.engaged, 1);
    EXPECT_EQ(zrkS().channelSlots[0].busy, 1);
    EXPECT_EQ(zrkS().channelSlots[0].aimOffset, ownError + radarError);
}

TEST_F(RlsTest, WithoutColumnsCandidatesStayFreeForTheNextStep)
{
    Plane& bomber = raidPlane({100, 0, 0});
    radar().step(raidPlanesOf(world().planes));  // designated to somebody
    ASSERT_EQ(radar().assignment.size(), 1u);
    const std::vector<AssignmentPair> last = radar().assignment;

    // From here on there is no column at all, while the new aircraft is still offered.
    noSamColumns();
    airfield().readyOnGround = 0;
    Plane& other = raidPlane({120, 0, 0});
    // The second round shows that an aircraft left without a weapon is offered again, although the
    // candidates are emptied after each step.
    for (int step = 0; step < 2; ++step) {
        radar().step(raidPlanesOf(world().planes));
        EXPECT_TRUE(radar().haveCandidates);
        EXPECT_TRUE(radar().assignment.empty());
        EXPECT_EQ(other.engaged, 0);
    }
    EXPECT_EQ(bomber.engaged, 1);

    // A step without candidates keeps the last assignment.
    other.engaged = 1;
    // The rounds without columns left the assignment empty, so the earlier one is put back;
    // otherwise keeping it and clearing it would look the same.
    radar().assignment = last;
    radar().step(raidPlanesOf(world().planes));
    EXPECT_FALSE(radar().haveCandidates);
    EXPECT_EQ(radar().assignment, last);
}

TEST_F(RlsTest, DestroyedRadarChangesNothing)
{
    // Both aircraft would change under a working radar: the first has the streak to be designated
    // now, and the second would lose its streak of 2 for being out of range.
    Plane& bomber = raidPlane({100, 0, 0}, true, 3);
    Plane& outside = raidPlane({400, 0, 0}, true, 2);
    world().radarAlive = false;
    world().random.srand(1);
    const double next = world().random.uniformRandom();
    world().random.srand(1);
    radar().step(raidPlanesOf(world().planes));
    EXPECT_EQ(bomber.timesSeen, 0);
    EXPECT_EQ(bomber.engaged, 0);
    EXPECT_EQ(outside.detectionStreak, 2);
    EXPECT_EQ(world().planes.size(), 2u);
    EXPECT_TRUE(world().log.linesWithoutSink().empty());
    // An unchanged next value shows that the step drew no random numbers, so losing the radar does
    // not itself shift the stream for whatever draws next.
    EXPECT_EQ(world().random.uniformRandom(), next);
}
