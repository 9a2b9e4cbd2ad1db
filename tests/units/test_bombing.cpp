/*
 * Checks how a raid picks the spot to bomb and what a single bomb does there. chooseTarget() draws
 * a unit by weight and hands back its position, and dropBomb() finds the unit for a position again
 * by the same rule as targetIndexAt(), lowers its life and logs the result. Units thus travel
 * between the two steps as points, not as indices. The tests fix the next rand() result or the
 * seed, so exact damage, log lines and draw counts can be expected.
 */
#include "RaidFixture.h"
#include "model/Scenario.h"

#include <map>

namespace {

class BombingTest : public RaidFixture {
protected:
    // The registry index whose position the raid returned.
    int indexOf(Point3 point)
    {
        // Stops at the first match, so of two units on one spot the lower index is returned. The
        // no-target point (-2000, -2000, -2000) matches no unit and gives -1.
        for (int i = 0; i < 5; ++i)
            if (point == targetPosition(world(), i))
                return i;
        return -1;
    }
};

const char* const kZrkMLost = "[ 10 ]: 6-канальная ЗРК уничтожена!";

}  // namespace

// --- where the units stand ------------------------------------------------------

TEST_F(BombingTest, TargetPositionFollowsTheRegistryOrderAndDefaultsToTheAirfield)
{
    // Indices 5 and -1 lie just past both ends of the five units and have to fall back to the
    // airfield too.
    const struct {
        int index;
        Point3 expected;
    } cases[] = {
        {0, Scenario{}.object}, {1, kRadarPosition},   {2, Scenario{}.zrkM}, {3, Scenario{}.zrkS},
        {4, Scenario{}.airfield}, {5, Scenario{}.airfield}, {-1, Scenario{}.airfield},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targetPosition(world(), c.index), c.expected) << "index " << c.index;
}

TEST_F(BombingTest, TargetIndexAtNeedsAnExactMatchAndTakesAnythingElseAsTheAirfield)
{
    EXPECT_EQ(targetIndexAt(world(), Scenario{}.object), 0);
    EXPECT_EQ(targetIndexAt(world(), kRadarPosition), 1);
    EXPECT_EQ(targetIndexAt(world(), Scenario{}.zrkM), 2);
    EXPECT_EQ(targetIndexAt(world(), Scenario{}.zrkS), 3);
    EXPECT_EQ(targetIndexAt(world(), Scenario{}.airfield), 4);
    // The bomber base is a real place on the map but no registered unit, so it reads as the
    // airfield.
    EXPECT_EQ(targetIndexAt(world(), Scenario{}.bomberBase), 4);
    // A height of 1e-9 is enough to miss the site: positions are compared without a tolerance.
    EXPECT_EQ(targetIndexAt(world(), Point3(Scenario{}.zrkM.x, Scenario{}.zrkM.y, 1e-9)), 4);
    // This is the point chooseTarget() returns when it has no target. Its index is 4 as well, so
    // the index alone cannot tell "no target" from the airfield.
    EXPECT_EQ(targetIndexAt(world(), Point3(-2000, -2000, -2000)), 4);
}

TEST_F(BombingTest, UnitsOnOneSpotAreFoundByTheLowerIndex)
{
    // Only the registry position changes here. The lookup reads that and not the scenario's
    // starting point, so sites 2 and 3 now share a spot and 2 wins.
    unit(kZrkSIndex).position = Scenario{}.zrkM;
    EXPECT_EQ(targetIndexAt(world(), Scenario{}.zrkM), 2);
    unit(kZrkSIndex).position = Scenario{}.airfield;
    EXPECT_EQ(targetIndexAt(world(), Scenario{}.airfield), 3);

    // Bombs aimed at the airfield then damage the SAM site standing on it.
    unit(kZrkSIndex).life = 500.0;
    unit(kAirfieldIndex).life = 200.0;
    // A draw of 32767 gives the full damage of 100, so the site at index 3 goes from 500 to 400
    // while the airfield at index 4 keeps its 200.
    nextRandIs(32767);
    raid().dropBomb(Scenario{}.airfield);
    EXPECT_EQ(unit(kZrkSIndex).life, 400.0);
    EXPECT_EQ(unit(kAirfieldIndex).life, 200.0);
}

// --- the weighted draw --------------------------------------------------------------

TEST_F(BombingTest, DrawPicksTheFirstUnitWhoseRunningWeightReachesTheDraw)
{
    // rand() results at the borders of the shares 0.9, 0.09 and 0.01.
    const struct {
        int r;
        int expected;
    } cases[] = {
        {0, kObjectIndex},    // x = 0: the running sum reaches it at unit 0
        {1, kZrkMIndex},      {29490, kZrkMIndex},     // up to 0.9
        {29491, kZrkSIndex},  {32439, kZrkSIndex},     // up to 0.99
        {32440, kAirfieldIndex}, {32767, kAirfieldIndex},
    };
    for (const auto& c : cases) {
        nextRandIs(c.r);
        EXPECT_EQ(indexOf(raid().chooseTarget()), c.expected) << "rand() = " << c.r;
    }
}

TEST_F(BombingTest, DrawThatHitsAStandingUnitTakesOneRandomNumber)
{
    // Reads the number that follows 100 in the sequence. After the same seeding, chooseTarget()
    // may use up only the 100, so the next rand() has to be this one; an extra draw would shift
    // the sequence.
    world().random.srand(seedForNextRand(100));
    world().random.rand();
    const int second = world().random.rand();

    nextRandIs(100);
    raid().chooseTarget();
    EXPECT_EQ(world().random.rand(), second);
}

TEST_F(BombingTest, DrawThatFallsOnADestroyedUnitIsRepeated)
{
    unit(kZrkMIndex).life = -1.0;
    nextRandIs(100);  // the six-channel site, now destroyed
    const Point3 chosen = raid().chooseTarget();
    // Either remaining site is fine, because the repeated draw depends on the number after 100.
    EXPECT_TRUE(chosen == Scenario{}.zrkS || chosen == Scenario{}.airfield);
}

TEST_F(BombingTest, SharesOfTheDrawFollowTheWeightsAndGrowWhenAUnitIsDown)
{
    const struct {
        const char* name;
        double zrkMLife;
        double zrkM, zrkS, airfield;
    } cases[] = {
        {"all standing", 600.0, 0.9, 0.09, 0.01},
        // A unit at exactly 0 counts as destroyed.
        {"six-channel site down", 0.0, 0.0, 0.9, 0.1},
    };
    // With 100000 draws the standard deviation of a share of 0.9 is about 0.001, so the tolerance
    // of 0.005 is wide enough for chance and still notices a wrong weight.
    const int draws = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With this site down, draws that fall on it are repeated, which scales up the rest: 0.09
        // / (0.09 + 0.01) = 0.9 for the one-channel site and 0.1 for the airfield.
        unit(kZrkMIndex).life = c.zrkMLife;
        world().random.srand(12345);
        std::map<int, int> counts;
        for (int i = 0; i < draws; ++i)
            counts[indexOf(raid().chooseTarget())] += 1;
        EXPECT_NEAR(counts[kZrkMIndex] / double(draws), c.zrkM, 0.005);
        EXPECT_NEAR(counts[kZrkSIndex] / double(draws), c.zrkS, 0.005);
        EXPECT_NEAR(counts[kAirfieldIndex] / double(draws), c.airfield, 0.005);
        EXPECT_EQ(counts[kRadarIndex], 0);
        EXPECT_EQ(counts[-1], 0);
    }
}

TEST_F(BombingTest, NothingDrawableLeftGivesNoTargetWithoutDrawing)
{
    // The radar's share is 0, so it does not count as drawable even while it stands. Repeating the
    // draw could never succeed in either row, so this has to be noticed before the first draw.
    const struct {
        const char* name;
        double lives[5];
    } cases[] = {
        {"all five destroyed", {0.0, -1.0, -50.0, 0.0, -0.5}},
        {"only the radar stands", {0.0, 200.0, -1.0, -1.0, -1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 5; ++i)
            unit(i).life = c.lives[i];
        const std::uint32_t seed = 777;
        world().random.srand(seed);
        EXPECT_EQ(raid().chooseTarget(), Point3(-2000, -2000, -2000));
        EXPECT_TRUE(drewNothingSince(seed)) << "a random number was drawn";
    }
}

TEST_F(BombingTest, RadarWithAShareOfTheDrawCanBeChosen)
{
    for (int i = 0; i < 5; ++i)
        unit(i).life = i == kRadarIndex ? 200.0 : -1.0;
    // The running weights become 0, 0.5 and 1.4, so a draw above 0.5 falls on the destroyed
    // six-channel site and is repeated until one lands on the radar.
    world().targetProbabilities[kRadarIndex] = 0.5;
    world().random.srand(3);
    EXPECT_EQ(raid().chooseTarget(), kRadarPosition);
}

TEST_F(BombingTest, WithOnlyTheObjectAndRadarStandingTheDrawEndsAtAZero)
{
    unit(kZrkMIndex).life = -1.0;
    unit(kZrkSIndex).life = -1.0;
    unit(kAirfieldIndex).life = -1.0;
    // The object has no share, so it is hit only by x = 0, which is rand() = 0. The draw is
    // repeated until that number comes up, and the radar cannot win because the object stands
    // before it at the same running sum.
    world().random.srand(99);
    EXPECT_EQ(raid().chooseTarget(), Scenario{}.object);
}

// --- one bomb ---------------------------------------------------------------------------

TEST_F(BombingTest, BombDamageIsAUniformDrawTimesAHundredAndItsLineShowsBeforeAndAfter)
{
    // Damage is r / 32767 * 100. The middle rows are neighbouring draws on both sides of a life of
    // 50: 16383 leaves 0.001526 and the unit stands, 16384 takes it to -0.001526.
    const struct {
        int r;
        const char* line;
        bool destroyed;
    } cases[] = {
        {0, "[ 10 ]: (Модуль налёта) Бомба сброшена. Ущерб: 0.000000. Жизнь до: 50.000000 после: 50.000000", false},
        {16383, "[ 10 ]: (Модуль налёта) Бомба сброшена. Ущерб: 49.998474. Жизнь до: 50.000000 после: 0.001526",
         false},
        {16384, "[ 10 ]: (Модуль налёта) Бомба сброшена. Ущерб: 50.001526. Жизнь до: 50.000000 после: -0.001526",
         true},
        {32767,
         "[ 10 ]: (Модуль налёта) Бомба сброшена. Ущерб: 100.000000. Жизнь до: 50.000000 после: -50.000000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        lines().clear();
        // Raised again for each row; otherwise the last row would find the flag already lowered by
        // the one before it and prove nothing.
        world().singleChannelZrkAlive = true;
        unit(kZrkSIndex).life = 50.0;
        nextRandIs(c.r);
        raid().dropBomb(Scenario{}.zrkS);

        // Compared exactly, so the division has to come before the multiplication here as in the
        // raid; another order could round differently.
        EXPECT_EQ(unit(kZrkSIndex).life, 50.0 - c.r / 32767.0 * 100.0);
        ASSERT_GE(lines().size(), 1u);
        EXPECT_EQ(lines()[0], c.line);
        if (c.destroyed) {
            EXPECT_EQ(lines(), (std::vector<std::string>{c.line, "[ 10 ]: 1-канальная ЗРК уничтожена!"}));
            EXPECT_FALSE(world().singleChannelZrkAlive);
        } else {
            EXPECT_EQ(lines().size(), 1u);
            EXPECT_TRUE(world().singleChannelZrkAlive);
        }
    }
}

TEST_F(BombingTest, EachUnitTakenToZeroIsAnnouncedWithItsOwnMessage)
{
    const struct {
        int index;
        const char* line;
        bool* flag;
    } cases[] = {
        {kObjectIndex, "[ 10 ]: Охраняемый объект уничтожен!", &world().objectAlive},
        {kRadarIndex, "[ 10 ]: РЛС уничтожена!", &world().radarAlive},
        {kZrkMIndex, kZrkMLost, &world().multiChannelZrkAlive},
        {kZrkSIndex, "[ 10 ]: 1-канальная ЗРК уничтожена!", &world().singleChannelZrkAlive},
        {kAirfieldIndex, "[ 10 ]: Аэродром уничтожен!", &world().airfieldAlive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        lines().clear();
        // Full damage of 100 takes a life of 40 to -60. The bomb goes by position alone, so even
        // the radar, which has no share in the draw, can be destroyed this way.
        unit(c.index).life = 40.0;
        nextRandIs(32767);
        raid().dropBomb(targetPosition(world(), c.index));
        ASSERT_EQ(lines().size(), 2u);
        EXPECT_EQ(lines()[1], c.line);
        EXPECT_FALSE(*c.flag);
    }
}

TEST_F(BombingTest, ExactlyZeroIsDestroyedAndAMillionthAboveIsNot)
{
    const int r = 9830;
    // The same expression as the raid's damage, about 29.9997, so the first row's life ends at
    // exactly 0 and the second at about 0.000001.
    const double damage = r / 32767.0 * 100.0;
    const struct {
        double life;
        bool destroyed;
    } cases[] = {
        {damage, true},
        {damage + 0.000001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.life);
        lines().clear();
        world().multiChannelZrkAlive = true;
        unit(kZrkMIndex).life = c.life;
        nextRandIs(r);
        raid().dropBomb(Scenario{}.zrkM);
        EXPECT_EQ(unit(kZrkMIndex).life > 0, !c.destroyed);
        EXPECT_EQ(lines().size(), c.destroyed ? 2u : 1u);
        EXPECT_EQ(world().multiChannelZrkAlive, !c.destroyed);
    }
}

TEST_F(BombingTest, ABombOnADestroyedUnitLowersItFurtherAndAnnouncesItAgain)
{
    // Life is not held at 0: -20 less 100 gives -120, and the message depends only on the life
    // after the bomb.
    unit(kZrkMIndex).life = -20.0;
    nextRandIs(32767);
    raid().dropBomb(Scenario{}.zrkM);
    EXPECT_EQ(unit(kZrkMIndex).life, -120.0);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[1], kZrkMLost);
}

TEST_F(BombingTest, BombsOnTheObjectsSpotAreCountedEvenWithoutDamage)
{
    // A draw of 0 does no damage, yet the bomb still counts as dropped on the object.
    nextRandIs(0);
    raid().dropBomb(Scenario{}.object);
    EXPECT_EQ(world().counters.bombDropsOnObject, 1);
    EXPECT_EQ(unit(kObjectIndex).life, 500.0);

    // Counted by position, whatever the object's life.
    unit(kObjectIndex).life = -5.0;
    nextRandIs(10);
    raid().dropBomb(Scenario{}.object);
    EXPECT_EQ(world().counters.bombDropsOnObject, 2);

    // A point that is no unit's falls on the airfield and is not counted.
    nextRandIs(32767);
    // Full damage takes the airfield from 200 to 100, while the object's counter stays at 2.
    raid().dropBomb(Point3(1, 2, 0));
    EXPECT_EQ(world().counters.bombDropsOnObject, 2);
    EXPECT_EQ(unit(kAirfieldIndex).life, 100.0);
}
