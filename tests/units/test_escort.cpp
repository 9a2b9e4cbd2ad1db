/*
 * Drives escort fighters through their states one raid step at a time and checks what each turn
 * decides. An escort forms up on its bomber's slot, flies along in Attack, leaves in Engage for an
 * interceptor from its group's threat list, and goes back to FormUp when the chase ends; from
 * Return it lands as Ready and may take off again. Escorts and group share the group's position,
 * waypoint and threats, and an interceptor's engaged mark keeps two escorts off one target. The
 * tests set up one such moment by hand, fix the random number where a shot is due, and read the
 * result after the step.
 */
#include "RaidFixture.h"
#include "model/Scenario.h"

#include <cmath>

namespace {

// As a group's waypoint this point means that its bomber is lost, which the tests below treat
// differently from a group going home.
const Point3 kWreck{-1000, -1000, -1000};

// Group 0's bomber stands at kGroup on its way to the six-channel site; the
// first formation slot lies exactly 10 to its right.
const Point3 kGroup{-200, 0, 0};
const Point3 kSlot0{-190, 0, 0};

// Starts each test with group 0 on its way to a target, the situation in which escorts stay with
// the group. Tests hold references to planes while adding more, so the planes already in the world
// have to stay where they are in memory.
class EscortTest : public RaidFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because placeGroup() works on the raid that the
        // fixture provides.
        RaidFixture::SetUp();
        placeGroup(0, kGroup, Scenario{}.zrkM);
    }

    // An escort chasing `target`, as the threat choice leaves it.
    Plane& addChasingEscort(Point3 at, Plane& target, bool inFiringRange)
    {
        Plane& e = addEscort(at, Engage, 0, 0);
        // A chase is recorded on both sides, as the escort's target and as the interceptor's
        // engaged mark. Both are set here so that the tests can see the mark released when a chase
        // ends.
        e.target = &target;
        e.inFiringRange = inFiringRange;
        target.engaged = 1;
        return e;
    }

    // As if every aircraft had been built and every bomber had landed: only
    // landed escorts take off again, and no fresh one is sent out.
    void allAircraftBuilt()
    {
        raid().bombersCreated = 15;
        raid().bombersFielded = 15;
        raid().bombersOnGround = 15;
        // Fielded equal to alive means that no fighter is left to build; one less would put a
        // fresh fighter ahead of the landed ones.
        raid().fightersFielded = raid().fightersAlive;
    }
};

}  // namespace

TEST(EscortKillProbability, FallsWithTheRootOfTheDistanceToNothingAtFifty)
{
    // The values follow 0.7 * (1 - sqrt(d / 50)): at 10 that is 0.7 * (1 - 0.44721) = 0.38695. At
    // 80 the formula would go below zero, and the result is held at 0.
    const struct {
        double d;
        double p;
    } cases[] = {{0, 0.7}, {10, 0.38695}, {25, 0.20503}, {49, 0.0070353}, {50, 0.0}, {80, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(escortKillProbability(c.d), c.p, 5e-6) << "d = " << c.d;
    // Exactly 0 matters: a shot hits when the draw is below the probability, so even a tiny
    // positive rest would let a draw of 0 hit.
    EXPECT_EQ(escortKillProbability(50), 0.0);
    EXPECT_EQ(escortKillProbability(1e9), 0.0);
}

// --- formation ----------------------------------------------------------------------

TEST_F(EscortTest, SlotsLieTenFromTheBomberAtThirdsOfTheCircle)
{
    placeGroup(1, {0, 0, 0}, Scenario{}.zrkM);
    const struct {
        int slot;
        double z;
        // The angles are very slightly short of exact thirds, which shows in the last digits: an
        // exact third would give x = -5 for slots 1 and 2, and the tolerance of 1e-5 would reject
        // that against -4.99998.
        Point3 expected;
    } cases[] = {
        {0, 0.0, {10, 0, 0}},
        {1, 0.0, {-4.99998, 8.66026, 0}},
        {2, 0.0, {-5.00003, -8.66024, 0}},
        {1, 7.0, {-4.99998, 8.66026, 7}},  // the slot keeps the escort's own height
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // Built on its own and not added to the world. Its place at 3, 4 must not show in the
        // result, which takes x and y from the group and the slot and only z from the escort.
        Plane e(world(), 3, 4, c.z, false, false);
        e.groupIndex = 1;
        e.formationSlot = c.slot;
        const Point3 s = raid().slotPoint(e);
        EXPECT_NEAR(s.x, c.expected.x, 1e-5);
        EXPECT_NEAR(s.y, c.expected.y, 1e-5);
        EXPECT_EQ(s.z, c.expected.z);
    }
}

TEST_F(EscortTest, EscortCloserThanThreeToItsSlotFliesInFormationAtTheBombersPace)
{
    const struct {
        double offset;
        bool inFormation;
    } cases[] = {{2.9, true}, {3.0, false}};
    // The limit is strict. At 3.0 the escort flies one full step of 2.0 towards the slot and ends
    // 1.0 away, still forming up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        world().planes.clear();
        Plane& e = addEscort({-190, c.offset, 0}, FormUp, 0, 0);
        raidStep();
        if (c.inFormation) {
            EXPECT_EQ(e.state, Attack);
            EXPECT_EQ(e.destination, Scenario{}.zrkM);
            EXPECT_EQ(e.speed, 0.75);
        } else {
            EXPECT_EQ(e.state, FormUp);
            EXPECT_EQ(e.destination, kSlot0);
            EXPECT_EQ(e.speed, 1.0);
            EXPECT_EQ(e.position, Point3(-190, c.offset - 2.0, 0));
        }
    }
}

TEST_F(EscortTest, EscortGoesHomeWhenItsGroupDoesOrItsAmmunitionIsSpent)
{
    const struct {
        const char* name;
        Point3 waypoint;
        int ammo;
        int state;
    } cases[] = {
        {"group flying on", Scenario{}.zrkM, 10, Attack},
        {"group going home", Scenario{}.bomberBase, 10, Return},
        {"no ammunition", Scenario{}.zrkM, 0, Return},
        {"bomber lost", kWreck, 10, Return},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        placeGroup(0, kGroup, c.waypoint);
        Plane& e = addEscort(kSlot0, Attack, 0, 0);
        e.ammo = c.ammo;
        // Set to the bomber's pace, so that the check below sees the escort return to full speed
        // on its way home.
        e.speed = 0.75;
        raidStep();
        EXPECT_EQ(e.state, c.state);
        if (c.state == Return) {
            EXPECT_EQ(e.destination, Scenario{}.fighterBase);
            EXPECT_EQ(e.speed, 1.0);
        }
    }
}

TEST_F(EscortTest, EscortOfALostBomberIgnoresThreatsButStillHandsOverItsAttackers)
{
    placeGroup(0, kGroup, kWreck);
    // Free and only 20 away, this interceptor would be engaged if the bomber were alive. A lost
    // bomber is therefore decided before the threats are looked at.
    Plane& near = addInterceptor({-190, 20, 0});
    Plane& shooter = addInterceptor({-190, 30, 0});
    Plane& e = addEscort(kSlot0, Attack, 0, 0);
    e.attackers = {&shooter};
    raid().groupThreats[0] = {&near};
    raidStep();
    EXPECT_EQ(e.state, Return);
    EXPECT_EQ(near.engaged, 0);
    // The escort's own attacker is appended behind the threats already listed, so the earlier
    // order is kept, and the escort's list is emptied.
    EXPECT_EQ(raid().groupThreats[0], (std::vector<Plane*>{&near, &shooter}));
    EXPECT_TRUE(e.attackers.empty());
}

// --- threat choice ----------------------------------------------------------------------

TEST_F(EscortTest, EscortGoesForTheNearestUnengagedThreatWithinAHundred)
{
    struct Threat {
        double dy;  // along the map's y axis from the escort
        int engaged;
    };
    // The range is strict, so 99.9 is taken and 100 is not. Engaged threats are passed over before
    // distances are compared, which is why the engaged one at 20 does not stop the escort from
    // looking at the other, which is too far at 150.
    const struct {
        const char* name;
        std::vector<Threat> threats;
        int chosen;  // index in the list, -1 for none
    } cases[] = {
        {"the nearer of two", {{60, 0}, {-30, 0}}, 1},
        {"the earlier of two at one distance", {{40, 0}, {-40, 0}}, 0},
        {"one at 99.9", {{99.9, 0}}, 0},
        {"one at exactly 100", {{100, 0}}, -1},
        {"the nearest is engaged already", {{30, 1}, {-60, 0}}, 1},
        {"only an engaged one", {{30, 1}}, -1},
        {"the nearest unengaged is beyond reach", {{20, 1}, {-150, 0}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        // The list points at planes that were just removed, so it is emptied together with them.
        raid().groupThreats[0].clear();
        std::vector<Plane*> threats;
        for (const Threat& t : c.threats) {
            Plane& p = addInterceptor({kSlot0.x, kSlot0.y + t.dy, 0});
            p.engaged = t.engaged;
            threats.push_back(&p);
        }
        raid().groupThreats[0] = threats;
        Plane& e = addEscort(kSlot0, Attack, 0, 0);
        e.speed = 0.75;
        raidStep();

        if (c.chosen < 0) {
            EXPECT_EQ(e.state, Attack);
            EXPECT_EQ(e.target, nullptr);
            for (std::size_t i = 0; i < threats.size(); ++i)
                EXPECT_EQ(threats[i]->engaged, c.threats[i].engaged);
        } else {
            Plane* const t = threats[static_cast<std::size_t>(c.chosen)];
            EXPECT_EQ(e.state, Engage);
            EXPECT_EQ(e.target, t);
            // The mark is set in the same turn as the choice, so another escort that looks at the
            // list afterwards passes this interceptor over.
            EXPECT_EQ(t->engaged, 1);
            EXPECT_EQ(e.destination, t->position);
            EXPECT_EQ(e.speed, 1.0);
            EXPECT_EQ(e.stateTime, 10.0);
        }
    }
}

TEST_F(EscortTest, AThreatNearByOverridesTheWayHome)
{
    // Without the threat, this waypoint alone would send the escort home. Together with the
    // lost-bomber test this gives the order: a lost bomber first, then threats, then the way home.
    placeGroup(0, kGroup, Scenario{}.bomberBase);
    Plane& t = addInterceptor({-190, 50, 0});
    raid().groupThreats[0] = {&t};
    Plane& e = addEscort(kSlot0, Attack, 0, 0);
    raidStep();
    EXPECT_EQ(e.state, Engage);
    EXPECT_EQ(e.target, &t);
}

// --- the chase -----------------------------------------------------------------------------

TEST_F(EscortTest, ChasingEscortLocksOnBelowTenAndThenCreepsAtAFifthOfItsPace)
{
    // Lock-on is strict: 10.0 is still too far. The turn that gains the lock already creeps,
    // moving 2.0 / 5 = 0.4 instead of 2.0.
    const struct {
        double distance;
        bool locks;
    } cases[] = {{15.0, false}, {10.0, false}, {9.9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        world().planes.clear();
        Plane& t = addInterceptor({-200, 40 + c.distance, 0});
        Plane& e = addChasingEscort({-200, 40, 0}, t, false);
        raidStep();
        EXPECT_EQ(e.state, Engage);
        EXPECT_EQ(e.destination, t.position);
        EXPECT_EQ(e.inFiringRange, c.locks);
        EXPECT_NEAR(e.position.y - 40, c.locks ? 0.4 : 2.0, 1e-12);
        EXPECT_NEAR(e.direction.length(), 2.0, 1e-12);  // the full step, even when creeping
        // The turn that gains the lock does not fire; a shot needs a lock from an earlier turn.
        EXPECT_EQ(e.ammo, 10);  // closing in does not shoot
    }
}

TEST_F(EscortTest, ChaseEndsWhenTheInterceptorStopsFighting)
{
    const struct {
        const char* name;
        int state;
        bool dead;
    } cases[] = {
        {"returning", Return, false},
        {"landed", Ready, false},
        {"destroyed", Attack, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        Plane& t = addInterceptor({-200, 20, 0}, c.state);
        if (c.dead)
            t.kill();
        // At a distance of 5, with a lock and full ammunition, the escort could fire at once. The
        // unchanged ammunition below shows that the target's state is checked before shooting.
        Plane& e = addChasingEscort({-200, 15, 0}, t, true);
        raidStep();
        EXPECT_EQ(e.state, FormUp);
        // For now it heads for the bomber itself; the slot is worked out when the FormUp state has
        // its own turn.
        EXPECT_EQ(e.destination, kGroup);
        EXPECT_EQ(e.stateTime, 10.0);
        EXPECT_EQ(t.engaged, 0);
        EXPECT_EQ(e.ammo, 10);
    }
}

TEST_F(EscortTest, ChaseIsLeashedToABomberStillOnItsWayToTheTarget)
{
    const struct {
        const char* name;
        double fromBomber;
        Point3 waypoint;
        bool rejoins;
    } cases[] = {
        {"100.5 from a bomber going to its target", 100.5, Scenario{}.zrkM, true},
        {"exactly 100 from it", 100.0, Scenario{}.zrkM, false},
        {"100.5 from a bomber going home", 100.5, Scenario{}.bomberBase, false},
        {"100.5 from a lost bomber", 100.5, kWreck, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        placeGroup(0, kGroup, c.waypoint);
        Plane& t = addInterceptor({-200, c.fromBomber, 0});
        // The escort starts only 80.5 from the bomber in the 100.5 rows, so the leash is measured
        // from the bomber to the interceptor and not to the escort. The gap of 20 between the two
        // keeps lock and shot out of the test.
        Plane& e = addChasingEscort({-200, c.fromBomber - 20, 0}, t, false);
        raidStep();
        if (c.rejoins) {
            EXPECT_EQ(e.state, FormUp);
            EXPECT_EQ(e.destination, kGroup);
            EXPECT_EQ(t.engaged, 0);
        } else {
            EXPECT_EQ(e.state, Engage);
            EXPECT_EQ(e.destination, t.position);
            EXPECT_EQ(t.engaged, 1);
        }
    }
}

TEST_F(EscortTest, EscortOfALostBomberChasesOnThenRejoinsTheWreckAndGoesHome)
{
    placeGroup(0, kGroup, kWreck);
    // placeGroup() left the position at kGroup. Moved to the wreck, the group is far more than 100
    // from the interceptor, yet the chase goes on, as a lost bomber has no leash.
    raid().groupPositions[0] = kWreck;
    Plane& t = addInterceptor({-200, 20, 0});
    Plane& e = addChasingEscort({-200, 0, 0}, t, false);
    raidStep();
    EXPECT_EQ(e.state, Engage);

    // Each change takes a step of its own: the end of the chase leads to FormUp, and only the turn
    // in FormUp notices the lost bomber and turns for home.
    t.state = Return;
    raidStep();
    EXPECT_EQ(e.state, FormUp);
    EXPECT_EQ(e.destination, kWreck);

    raidStep();
    EXPECT_EQ(e.state, Return);
    EXPECT_EQ(e.destination, Scenario{}.fighterBase);
}

// --- the duel ---------------------------------------------------------------------------------

TEST_F(EscortTest, ShotHitsWhenTheDrawFallsBelowTheKillProbability)
{
    // At 10 the probability is 0.386950. The draw 12679 / 32767 = 0.386944 is below it and hits;
    // 12680 / 32767 = 0.386975 misses.
    const struct {
        double distance;
        int r;
        bool hits;
    } cases[] = {
        // 12679 / 32767 lies just below the kill probability at 10, 12680
        // just above.
        {10, 12679, true},
        {10, 12680, false},
        // From 50 on the probability is 0, and a draw of 0 is not below it.
        // (A lock kept from an earlier chase lets the escort shoot from there.)
        {50, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << ", rand() " << c.r);
        world().planes.clear();
        lines().clear();
        placeGroup(0, kGroup, Scenario{}.bomberBase);  // no leash
        Plane& t = addInterceptor({-200, c.distance, 0});
        Plane& e = addChasingEscort({-200, 0, 0}, t, true);
        // The last round is used here. Even so, a miss leaves the escort in Engage, since the
        // empty magazine only counts in a later turn.
        e.ammo = 1;
        nextRandIs(c.r);
        raidStep();

        EXPECT_EQ(e.ammo, 0);
        EXPECT_EQ(e.reloadSteps, 10);
        // The shooter is put on the target's list of attackers whether it hits or misses.
        EXPECT_EQ(t.attackers, std::vector<Plane*>{&e});
        EXPECT_EQ(e.destination, t.position);
        EXPECT_EQ(e.inFiringRange, c.distance < 25);
        // A hit does not release the mark, unlike a chase that ends because the interceptor
        // stopped fighting.
        EXPECT_EQ(t.engaged, 1);
        if (c.hits) {
            EXPECT_EQ(t.alive(), 0.0);
            EXPECT_EQ(lines(), std::vector<std::string>{formatText("Самолет с ИН %i уничтожен.", t.getId())});
            EXPECT_EQ(e.state, FormUp);
            EXPECT_EQ(e.stateTime, 10.0);
        } else {
            EXPECT_EQ(t.alive(), 1.0);
            EXPECT_TRUE(lines().empty());
            EXPECT_EQ(e.state, Engage);
        }
    }
}

TEST_F(EscortTest, HitEscortRejoinsItsSlotInTheNextTurn)
{
    Plane& t = addInterceptor({-200, 10, 0});
    Plane& e = addChasingEscort({-200, 0, 0}, t, true);
    // A draw of 0 is below the probability of about 0.387 at this distance, so the first shot is
    // certain to hit.
    nextRandIs(0);
    raidStep();
    ASSERT_EQ(e.state, FormUp);
    world().simTime += world().timeStep;
    raidStep();
    // The escort is still about 10 from its slot, so it stays in FormUp, but now heads for the
    // slot instead of the place where its target was shot down.
    EXPECT_EQ(e.destination, kSlot0);
}

TEST_F(EscortTest, EscortOutOfAmmunitionTurnsHomeUnlessItsTargetStoppedFighting)
{
    const struct {
        const char* name;
        int targetState;
        int state;
    } cases[] = {
        // Still fighting near the group: the escort keeps after it while
        // counted as going home, towards where the target is now.
        {"target fighting on", Attack, Return},
        {"target returning", Return, FormUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        Plane& t = addInterceptor({-200, 10, 0}, c.targetState);
        Plane& e = addChasingEscort({-200, 0, 0}, t, true);
        // This is how the last shot leaves an escort: no ammunition and a full reload wait. It
        // turns away at once and does not sit out the reload first.
        e.ammo = 0;
        e.reloadSteps = 10;
        const std::uint32_t seed = 31;
        world().random.srand(seed);
        raidStep();
        EXPECT_EQ(e.state, c.state);
        EXPECT_EQ(t.engaged, 0);
        // The target's state is checked before the ammunition, so an interceptor already on its
        // way home sends the escort back to the group and not to the base.
        EXPECT_EQ(e.destination, c.state == Return ? t.position : kGroup);
        EXPECT_TRUE(drewNothingSince(seed)) << "shot without ammunition";
    }
}

TEST_F(EscortTest, AfterAShotTheNextComesInTheEleventhTurn)
{
    Plane& t = addInterceptor({-200, 10, 0});
    Plane& e = addChasingEscort({-200, 0, 0}, t, true);
    std::vector<int> shotTurns;
    for (int turn = 0; turn < 25; ++turn) {
        // Set again in every turn, because a shot uses up the number. 32767 makes the draw exactly
        // 1, which is not below a probability of at most 0.7.
        nextRandIs(32767);  // a certain miss
        const int ammo = e.ammo;
        raidStep();
        ASSERT_EQ(e.state, Engage);
        if (e.ammo < ammo)
            shotTurns.push_back(turn);
    }
    // The shot in turn 0 sets the wait to 10, turns 1 to 10 count it down to 0, and turn 11 fires
    // again. Three shots leave 7 of the 10 rounds, so ammunition does not end the chase.
    EXPECT_EQ(shotTurns, (std::vector<int>{0, 11, 22}));
}

TEST_F(EscortTest, ReloadingEscortCountsDownWithoutDrawing)
{
    Plane& t = addInterceptor({-200, 10, 0});
    Plane& e = addChasingEscort({-200, 0, 0}, t, true);
    // Lock and range would allow a shot, so only the running wait holds it back.
    e.reloadSteps = 4;
    const std::uint32_t seed = 8;
    world().random.srand(seed);
    raidStep();
    EXPECT_EQ(e.reloadSteps, 3);
    EXPECT_EQ(e.ammo, 10);
    EXPECT_TRUE(drewNothingSince(seed));
}

TEST_F(EscortTest, ChasingEscortLosesItsLockBeyondTwentyFive)
{
    const struct {
        double distance;
        bool keepsLock;
    } cases[] = {{24.9, true}, {25.0, false}};
    // A lock is gained below 10 but kept below 25, so an interceptor that pulls away a little does
    // not shake the escort off at once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        world().planes.clear();
        Plane& t = addInterceptor({-200, c.distance, 0});
        Plane& e = addChasingEscort({-200, 0, 0}, t, true);
        // Reloading keeps a shot, and so a possible hit that would end the chase, out of this
        // test.
        e.reloadSteps = 5;
        raidStep();
        EXPECT_EQ(e.inFiringRange, c.keepsLock);
    }
}

// --- landing and taking off again -----------------------------------------------------------

TEST_F(EscortTest, ReturningEscortCloserThanTenLandsOnTheFighterBase)
{
    const struct {
        const char* name;
        Point3 position;
        Point3 destination;
        bool lands;
    } cases[] = {
        {"9.9 from the base", {-390.1, 40, 0}, Scenario{}.fighterBase, true},
        {"exactly 10 from the base", {-390, 40, 0}, Scenario{}.fighterBase, false},
        {"near the point its chase ended", {-205, 35, 0}, {-200, 35, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        raid().fightersOnGround = 20;
        Plane& e = addEscort(c.position, Return, 0, 0);
        e.destination = c.destination;
        // Both are set to something other than 0, so that the checks after landing see them
        // cleared.
        e.engaged = 1;
        e.timesSeen = 6;
        raidStep();
        if (c.lands) {
            EXPECT_EQ(e.state, Ready);
            EXPECT_EQ(e.position, Scenario{}.fighterBase);
            EXPECT_EQ(e.destination, Scenario{}.fighterBase);
            EXPECT_EQ(e.stateTime, 10.0);
            EXPECT_EQ(e.engaged, 0);
            EXPECT_EQ(e.timesSeen, 0);
            EXPECT_EQ(raid().fightersOnGround, 21);
        } else {
            EXPECT_EQ(e.state, Return);
            EXPECT_EQ(raid().fightersOnGround, 20);
        }
    }
}

TEST_F(EscortTest, LandedEscortTakesOffAgainOnlyAfterStrictlyLongerWaitsAndWithAQuota)
{
    // The escort landed at 300, so 320 is a wait of exactly 20 and still too short. The last
    // take-off has to lie back by more than 20 as well: 322 - 302 fails and 322 - 300 passes.
    const struct {
        const char* name;
        double now;
        double lastFighterLaunch;
        int quota;
        double fightersFielded;
        bool takesOff;
    } cases[] = {
        {"on the ground exactly 20 s", 320, 0, 2, 30, false},
        {"on the ground 22 s", 322, 0, 2, 30, true},
        {"no escort owed", 322, 0, 0, 30, false},
        {"last fighter take-off exactly 20 s ago", 322, 302, 2, 30, false},
        {"last fighter take-off 22 s ago", 322, 300, 2, 30, true},
        {"a fresh fighter still to be built", 322, 0, 2, 29, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        allAircraftBuilt();
        // Has to follow allAircraftBuilt(), which sets the same counter; the row with 29 needs it
        // one short.
        raid().fightersFielded = c.fightersFielded;
        raid().fightersOnGround = 1;
        raid().escortQuota = c.quota;
        raid().lastFighterLaunch = c.lastFighterLaunch;
        Plane& e = addEscort(Scenario{}.fighterBase, Ready, 1, 0);
        e.stateTime = 300.0;
        world().simTime = c.now;
        // The random draw is the last condition. In the rows that stay down the generator must
        // still stand at this seed, so that a refused take-off does not shift the later random
        // numbers.
        const std::uint32_t seed = seedForNextRand(100);
        world().random.srand(seed);
        raidStep();
        EXPECT_EQ(e.state == FormUp, c.takesOff);
        if (!c.takesOff) {
            EXPECT_TRUE(drewNothingSince(seed)) << "drew before every other condition held";
        }
    }
}

TEST_F(EscortTest, RepeatedTakeOffJoinsTheNewestGroupInTheNextSlot)
{
    allAircraftBuilt();
    raid().fightersOnGround = 2;
    raid().escortQuota = 2;
    raid().currentGroup = 4;
    raid().fightersCreated = 7;
    placeGroup(4, {-300, 30, 0}, Scenario{}.zrkS);
    Plane& shooter = addInterceptor({0, 0, 0});
    Plane& e = addEscort(Scenario{}.fighterBase, Ready, 1, 2);
    // Traces of the last flight, set so that the checks below show the take-off clearing the list
    // and the mark and refilling the ammunition to 10.
    e.ammo = 0;
    e.engaged = 1;
    e.attackers = {&shooter};
    Plane& other = addEscort(Scenario{}.fighterBase, Ready, 1, 0);
    world().simTime = 400.0;
    raidStep();

    EXPECT_EQ(e.state, FormUp);
    EXPECT_EQ(e.stateTime, 400.0);
    EXPECT_EQ(e.groupIndex, 4);
    EXPECT_EQ(e.formationSlot, 1);  // 7 mod 3
    // The course is for the bomber of group 4; the slot around it is worked out in a later turn.
    EXPECT_EQ(e.destination, Point3(-300, 30, 0));
    EXPECT_EQ(e.speed, 1.0);
    EXPECT_EQ(e.ammo, 10);
    EXPECT_TRUE(e.attackers.empty());
    EXPECT_EQ(e.engaged, 0);
    // Repeated take-offs are counted here too, although no new plane is built, so the next escort
    // to leave gets the following slot, 8 mod 3 = 2.
    EXPECT_EQ(raid().fightersCreated, 8);
    EXPECT_EQ(raid().escortQuota, 1);
    EXPECT_EQ(raid().fightersOnGround, 1);
    EXPECT_EQ(raid().lastFighterLaunch, 400.0);
    // One take-off per step.
    EXPECT_EQ(other.state, Ready);
}
