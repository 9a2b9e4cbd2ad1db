/*
 * Drives the defence airfield one call at a time in a real battle world, without a host, and
 * checks how it launches, flies, refuels and loses interceptors. A test places raid planes in
 * world().planes, calls engage() to send interceptors at them, overwrites the fields that matter
 * and then calls step() on the interceptors in that list. Results are read from the plane fields,
 * the airfield's counters, the event log and the random generator. The generator is shared by the
 * whole battle, so tests that depend on a draw reseed it just before the call under test.
 */
#include "battle/BattleWorld.h"
#include "battle/EventLog.h"
#include "model/Random.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/PlaneLists.h"
#include "units/Airdrom.h"
#include "units/Battlefield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every test gets its own BattleWorld, so stock, log and generator start afresh. Tests hold Plane
// references while later launches add to world().planes, so that container has to keep its
// elements in place when it grows.
class AirdromTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        battle = std::make_unique<BattleWorld>(Scenario{}, 2024);
        // Taken once at the start; tests place planes relative to it and compare landing positions
        // with it.
        home = airfield().position;
    }
    void TearDown() override { battle.reset(); }

    Battlefield& world() { return battle->battlefield(); }

    Airdrom& airfield() { return battle->airfield(); }
    std::vector<std::string>& lines() { return world().log.linesWithoutSink(); }

    // A motionless raid bomber at `offset` from the airfield.
    Plane& raidPlaneAt(Point3 offset)
    {
        // The two flags make this a raid plane and a bomber. It stays put because stepAirfield()
        // gives turns to interceptors only, so distances in the tests change through the
        // interceptor's own movement.
        Plane plane(world(), home.x + offset.x, home.y + offset.y, home.z + offset.z, false, true);
        plane.direction = {0, 0, 0};
        plane.state = Attack;
        // Set as though an interceptor had already been assigned, so that a release by the
        // airfield shows as a change from 1 to 0.
        plane.engaged = 1;
        world().addPlane(plane);
        // The reference has to be to the plane in the list, not to the local one: interceptors
        // store the target's address, and tests compare it.
        return world().planes.back();
    }

    // An interceptor sent against `target` without any aim error.
    Plane& interceptorAgainst(Plane& target)
    {
        // Needs an interceptor that has not been built yet. If engage() relaunched a parked one
        // instead, nothing would be appended and back() below would be some other plane.
        airfield().engage(&target, {0, 0, 0});
        // Drops the launch line, so a test's log check sees only what its own steps write.
        lines().clear();
        return world().planes.back();
    }

    void stepAirfield(int n = 1)
    {
        // The interceptor list is collected again for each step. The clock is not touched here;
        // tests that check times set simTime themselves.
        for (int i = 0; i < n; ++i)
            airfield().step(interceptorsOf(world().planes));
    }

    // Seeds the generator so that the next uniform draw is returned here.
    double nextUniformAfterSeeding(std::uint32_t seed)
    {
        world().random.srand(seed);
        const double r = world().random.uniformRandom();
        // Seeding a second time rewinds the generator, so the code under test draws the value just
        // returned. The same value also proves that nothing was drawn, if a later uniformRandom()
        // still yields it.
        world().random.srand(seed);
        return r;
    }

    std::unique_ptr<BattleWorld> battle;
    Point3 home;
};

}  // namespace

TEST_F(AirdromTest, TwelveEngagesLaunchTheWholeStock)
{
    // This target is the first plane in the list, which is why the loop below starts one past
    // begin() and the expected size is 13: one target and twelve interceptors.
    Plane& target = raidPlaneAt({80, 40, 0});
    const int prototypeId = airfield().prototype->id;
    // Interceptors carry the id of the airfield's prototype, so all twelve share one id. Log lines
    // that name an interceptor by id therefore cannot tell two of them apart.
    EXPECT_EQ(prototypeId, airfield().id + 1);
    world().simTime = 96;

    for (int i = 0; i < 12; ++i)
        airfield().engage(&target, {0, 0, 0});

    ASSERT_EQ(world().planes.size(), 13u);
    for (auto it = std::next(world().planes.begin()); it != world().planes.end(); ++it) {
        EXPECT_TRUE(it->isInterceptor());
        EXPECT_EQ(it->id, prototypeId);
        EXPECT_EQ(it->position, home);
        EXPECT_EQ(it->speed, 1.0);
        EXPECT_EQ(it->fuel, 60.0);
        EXPECT_EQ(it->ammo, 10);
        EXPECT_EQ(it->state, Attack);
        EXPECT_EQ(it->target, &target);
        EXPECT_EQ(it->engaged, 0);
    }
    EXPECT_EQ(airfield().readyOnGround, 0);
    EXPECT_EQ(airfield().interceptorsBuilt, 12);
    const std::string line =
        "[ 96 ]: Аэродром обороны посылает истребитель на самолёт с ИН=" + std::to_string(target.id) + " !";
    // The lines are equal because the text names the target and the time, not the interceptor.
    EXPECT_EQ(lines(), std::vector<std::string>(12, line));

    // Nothing left on the ground: no launch, no draw, but the line is written.
    const double next = nextUniformAfterSeeding(8);
    airfield().engage(&target, {0, 0, 0});
    EXPECT_EQ(world().planes.size(), 13u);
    EXPECT_EQ(airfield().readyOnGround, 0);
    EXPECT_EQ(lines().size(), 13u);
    // The generator still gives the first value after the seed, so the failed launch took no draw.
    EXPECT_EQ(world().random.uniformRandom(), next);
}

TEST_F(AirdromTest, LaunchAimsAtARandomFractionOfTheRadarError)
{
    Plane& target = raidPlaneAt({80, 40, 10});
    const Point3 error(3, -6, 1.5);
    // One draw scales all three components, so the aim point lies on the line from the target to
    // target + error. With u = 0.5 the offset would be (1.5, -3, 0.75).
    const double u = nextUniformAfterSeeding(31);
    airfield().engage(&target, error);

    const Plane& interceptor = world().planes.back();
    const Point3 aim = target.position + error * u;
    EXPECT_EQ(interceptor.destination, aim);
    EXPECT_EQ(interceptor.direction, unitVector(home, aim));
    EXPECT_NEAR(interceptor.direction.length(), 1.0, 1e-12);
}

// One row of the table: a distance to the target and the chance of a hit expected there.
struct KillCase {
    double distance;
    double probability;
};

// Inherits the whole fixture, so each row of the table is checked against the airfield of a fresh
// battle.
class AirdromKillProbability : public AirdromTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(AirdromKillProbability, FallsWithTheRootOfTheDistance)
{
    // The tolerance is half a unit of the fourth decimal, the precision to which the table's
    // values are rounded.
    EXPECT_NEAR(airfield().killProbability(GetParam().distance), GetParam().probability, 5e-5);
}

// The values follow 0.7 * (1 - sqrt(d / 50)), held at 0 beyond 50. For d = 12.5 the root is 0.5,
// which gives 0.35; at d = 50 it is 1, which gives 0; at 80 the formula would go negative, but the
// expected chance stays 0.
INSTANTIATE_TEST_SUITE_P(Airdrom, AirdromKillProbability,
                         ::testing::Values(KillCase{0, 0.7}, KillCase{5, 0.4786}, KillCase{10, 0.3870},
                                           KillCase{12.5, 0.35}, KillCase{20, 0.2573}, KillCase{25, 0.2050},
                                           KillCase{40, 0.0739}, KillCase{50, 0.0}, KillCase{80, 0.0}));

TEST_F(AirdromTest, PursuitClosesAtTwoPerStepThenDuelsAtFourTenths)
{
    Plane& target = raidPlaneAt({30, 0, 0});
    Plane& interceptor = interceptorAgainst(target);
    airfield().killFactor = 0.0;  // no shot can hit

    stepAirfield();
    EXPECT_NEAR(distance(interceptor.position, target.position), 28.0, 1e-12);
    // A flying step costs 0.2 of fuel: 60 - 0.2 = 59.8.
    EXPECT_NEAR(interceptor.fuel, 59.8, 1e-12);
    EXPECT_FALSE(interceptor.inFiringRange);
    stepAirfield(2);  // 26, then 24: in firing range
    EXPECT_NEAR(distance(interceptor.position, target.position), 24.0, 1e-12);
    EXPECT_TRUE(interceptor.inFiringRange);
    // Coming into range and shooting are separate steps. The flag is set after the move that
    // reaches 24, so the first shot waits for the next step.
    EXPECT_EQ(interceptor.ammo, 10);

    // First duel step: a shot, then a fifth of the step towards the target.
    stepAirfield();
    EXPECT_EQ(interceptor.ammo, 9);
    EXPECT_EQ(interceptor.reloadSteps, 10);
    // A duel step covers 0.4 instead of 2, so 24 becomes 23.6. Fuel after four steps is 60 - 4 *
    // 0.2 = 59.2.
    EXPECT_NEAR(distance(interceptor.position, target.position), 23.6, 1e-12);
    EXPECT_NEAR(interceptor.fuel, 59.2, 1e-12);  // the full fuel use, not a fifth
    EXPECT_EQ(target.attackers, std::vector<Plane*>{&interceptor});

    // While reloading it keeps flying to where it last aimed.
    const Point3 lastAim = target.position;
    // Moving the target sideways separates its present position from the old aim, so the checks
    // below can tell which of the two the interceptor flies to.
    target.position = target.position + Point3(0, 5, 0);
    const Point3 before = interceptor.position;
    stepAirfield();
    EXPECT_EQ(interceptor.reloadSteps, 9);
    EXPECT_NEAR(distance(interceptor.position, before), 0.4, 1e-12);
    EXPECT_NEAR(distance(interceptor.position, lastAim), 23.6 - 0.4, 1e-12);
}

TEST_F(AirdromTest, ShotHitsOnlyWhenTheDrawIsBelowTheChance)
{
    // The miss runs first. Its interceptor is still attacking during the second pass, but it is
    // reloading and takes no draw, so the seeded value goes to the new interceptor.
    for (const bool hit : {false, true}) {
        Plane& target = raidPlaneAt({100, 0, 0});
        Plane& interceptor = interceptorAgainst(target);
        interceptor.position = target.position;  // distance 0: the chance is killFactor itself
        interceptor.inFiringRange = true;
        world().simTime = 410;

        const double r = nextUniformAfterSeeding(hit ? 19 : 23);
        // The comparison is strict: a chance equal to the draw r misses, and the next double above
        // r hits. This pins the boundary without any tolerance.
        airfield().killFactor = hit ? std::nextafter(r, 1.0) : r;
        stepAirfield();

        EXPECT_EQ(target.alive(), hit ? 0.0 : 1.0);
        EXPECT_EQ(interceptor.ammo, 9);
        EXPECT_EQ(interceptor.reloadSteps, 10);
        EXPECT_EQ(target.attackers, std::vector<Plane*>{&interceptor});
        if (hit) {
            EXPECT_EQ(interceptor.state, Ready);
            EXPECT_EQ(interceptor.destination, Scenario{}.airfield);
            EXPECT_EQ(interceptor.stateTime, 410.0);
            EXPECT_NEAR(distance(interceptor.position, target.position), 0.4, 1e-12);  // on its way home
            EXPECT_EQ(lines(), std::vector<std::string>{"[ 410 ]: (Аэродром) Самолет с ИН " +
                                                        std::to_string(target.id) + " уничтожен."});
        } else {
            EXPECT_EQ(interceptor.state, Attack);
            EXPECT_TRUE(lines().empty());
        }
        // The kill or miss of one pass must not show up in the log check of the next.
        lines().clear();
    }
}

TEST_F(AirdromTest, ShotsFromFiftyAwayNeverHitButSpendAmmunition)
{
    Plane& target = raidPlaneAt({100, 0, 0});
    Plane& interceptor = interceptorAgainst(target);
    interceptor.position = target.position + Point3(-50, 0, 0);
    // Forced by hand, since an interceptor 50 away would not have the flag. Without it the step
    // would be a pursuit step with no shot.
    interceptor.inFiringRange = true;

    world().random.srand(4);
    world().random.uniformRandom();
    // The second value after the seed. Getting it after the step shows that the shot took exactly
    // one draw, even though its chance was zero.
    const double second = world().random.uniformRandom();
    world().random.srand(4);
    stepAirfield();
    EXPECT_EQ(target.alive(), 1.0);
    EXPECT_EQ(interceptor.ammo, 9);
    EXPECT_EQ(interceptor.reloadSteps, 10);
    EXPECT_FALSE(interceptor.inFiringRange);  // 49.6 away after the move
    EXPECT_EQ(world().random.uniformRandom(), second);      // the shot still drew
}

TEST_F(AirdromTest, ShootsAtMostEveryEleventhStep)
{
    Plane& target = raidPlaneAt({100, 0, 0});
    Plane& interceptor = interceptorAgainst(target);
    interceptor.position = target.position + Point3(-5, 0, 0);
    interceptor.inFiringRange = true;
    airfield().killFactor = 0.0;

    std::vector<int> shotSteps;
    for (int step = 1; step <= 23; ++step) {
        const int ammo = interceptor.ammo;
        stepAirfield();
        if (interceptor.ammo != ammo)
            shotSteps.push_back(step);
    }
    // A shot sets reloadSteps to 10 and the next ten steps count it down. After the shot in step
    // 1, steps 2 to 11 bring it to 0 and step 12 fires again.
    EXPECT_EQ(shotSteps, (std::vector<int>{1, 12, 23}));
}

TEST_F(AirdromTest, HitNearTheAirfieldLandsAtOnce)
{
    Plane& target = raidPlaneAt({5, 0, 0});
    Plane& interceptor = interceptorAgainst(target);
    interceptor.position = target.position;
    interceptor.inFiringRange = true;
    // At distance 0 the chance equals killFactor, and 2.0 is above any uniform draw.
    airfield().killFactor = 2.0;  // certain hit
    interceptor.fuel = 40.0;
    world().simTime = 50;
    stepAirfield();

    EXPECT_EQ(target.alive(), 0.0);
    // The hit happens 5 from home, inside the landing distance of 10, so the interceptor goes
    // straight to Refuel instead of Ready. The unchanged fuel below also shows that refuelling
    // does not begin in this step.
    EXPECT_EQ(interceptor.state, Refuel);
    EXPECT_EQ(interceptor.position, home);
    EXPECT_EQ(interceptor.destination, home);
    EXPECT_EQ(interceptor.stateTime, 50.0);
    EXPECT_EQ(interceptor.ammo, 9);
    EXPECT_EQ(interceptor.fuel, 40.0);  // no move after landing, so no fuel spent
}

TEST_F(AirdromTest, OutOfAmmunitionOrFuelTurnsHome)
{
    // The fuel limit is a tenth of the distance home, here 100 / 10 = 10, and only fuel strictly
    // below it turns the interceptor back. The two nextafter rows check the doubles on either side
    // of 10.
    const struct {
        const char* name;
        int ammo;
        double fuel;
        bool targetAlive;
        bool turnsHome;
    } cases[] = {
        {"no ammunition, target in range", 0, 60.0, true, true},
        {"no ammunition, target already down", 0, 60.0, false, true},
        {"fuel below a tenth of the way home", 5, 9.9, true, true},
        {"fuel exactly a tenth of the way home", 5, 10.0, true, false},
        {"fuel one step of rounding below a tenth of the way home", 5, std::nextafter(10.0, 0.0), true, true},
        {"fuel one step of rounding above a tenth of the way home", 5, std::nextafter(10.0, 11.0), true, false},
    };
    for (const auto& c : cases) {
        Plane& target = raidPlaneAt({100, 10, 0});
        Plane& interceptor = interceptorAgainst(target);
        interceptor.position = home + Point3(100, 0, 0);  // 100 from home, 10 from the target
        interceptor.inFiringRange = true;
        // Still reloading, so no shot can change the ammunition or the target during the step. In
        // the rows that stay in the fight, the count going to 2 shows that the duel step ran.
        interceptor.reloadSteps = 3;
        interceptor.ammo = c.ammo;
        interceptor.fuel = c.fuel;
        target.engaged = 1;
        if (!c.targetAlive)
            target.kill();
        const Point3 before = interceptor.position;
        stepAirfield();

        if (c.turnsHome) {
            EXPECT_EQ(interceptor.state, Return) << c.name;
            EXPECT_EQ(interceptor.destination, Scenario{}.airfield) << c.name;
            EXPECT_EQ(interceptor.position, before) << c.name;  // nothing else that step
            // Turning home frees a living target for another interceptor; the mark on a target
            // already down is left as it was.
            EXPECT_EQ(target.engaged, c.targetAlive ? 0 : 1) << c.name;
        } else {
            EXPECT_EQ(interceptor.state, Attack) << c.name;
            EXPECT_EQ(interceptor.reloadSteps, 2) << c.name;
            EXPECT_EQ(target.engaged, 1) << c.name;
        }
    }
}

TEST_F(AirdromTest, TargetTurningHomeReleasesTheInterceptor)
{
    // The interceptor is put 40 and then 8 from home, one on each side of the landing distance of
    // 10.
    for (const double away : {40.0, 8.0}) {
        Plane& target = raidPlaneAt({away + 20, 0, 0});
        Plane& interceptor = interceptorAgainst(target);
        interceptor.position = home + Point3(away, 0, 0);
        // The target is alive but has left the attack, which ends the chase just as a kill would:
        // the interceptor becomes available, or lands if it is close enough.
        target.state = Return;
        target.engaged = 1;
        world().simTime = 222;
        stepAirfield();

        EXPECT_EQ(target.engaged, 0);
        EXPECT_EQ(interceptor.stateTime, 222.0);
        if (away < 10) {
            EXPECT_EQ(interceptor.state, Refuel);
            EXPECT_EQ(interceptor.position, home);
        } else {
            EXPECT_EQ(interceptor.state, Ready);
            EXPECT_EQ(interceptor.destination, Scenario{}.airfield);
            EXPECT_EQ(interceptor.position, home + Point3(away, 0, 0));  // it moves from the next step on
        }
    }
}

TEST_F(AirdromTest, FlyingHomeUsesFuelOnlyWhileAvailable)
{
    Plane& target = raidPlaneAt({200, 0, 0});
    Plane& returning = interceptorAgainst(target);
    Plane& available = interceptorAgainst(target);
    Plane& lowOnFuel = interceptorAgainst(target);
    for (Plane* p : {&returning, &available, &lowOnFuel}) {
        p->position = home + Point3(100, 0, 0);
        p->destination = home;
        p->fuel = 20.0;
        p->engaged = 1;
    }
    returning.state = Return;
    available.state = Ready;
    lowOnFuel.state = Ready;
    // The limit is checked against the position after the move: 9.9 - 0.2 = 9.7 is below 98 / 10 =
    // 9.8, so it changes to Return. The available one has 19.8 left and stays Ready.
    lowOnFuel.fuel = 9.9;  // 98 from home after the move, with 9.7 left

    stepAirfield();
    for (Plane* p : {&returning, &available, &lowOnFuel})
        EXPECT_NEAR(distance(p->position, home), 98.0, 1e-12);
    // Flying in Return costs no fuel, while the same 2 units flown in Ready cost 0.2.
    EXPECT_EQ(returning.fuel, 20.0);
    EXPECT_EQ(returning.state, Return);
    EXPECT_NEAR(available.fuel, 19.8, 1e-12);
    EXPECT_EQ(available.state, Ready);
    EXPECT_EQ(available.engaged, 1);
    EXPECT_NEAR(lowOnFuel.fuel, 9.7, 1e-12);
    EXPECT_EQ(lowOnFuel.state, Return);
    // Falling back to Return also clears the interceptor's own engaged mark; the one that stays
    // Ready keeps it.
    EXPECT_EQ(lowOnFuel.engaged, 0);
}

TEST_F(AirdromTest, LandsWithinTenOfHomeAndRefuelsToFull)
{
    Plane& target = raidPlaneAt({200, 0, 0});
    Plane& interceptor = interceptorAgainst(target);
    // One step of 2 brings it to 9.5, just inside the landing distance, and landing then places it
    // exactly on the airfield.
    interceptor.position = home + Point3(11.5, 0, 0);
    interceptor.destination = home;
    interceptor.state = Return;
    interceptor.fuel = 57.5;
    interceptor.ammo = 2;
    interceptor.reloadSteps = 6;
    interceptor.attackers.push_back(&target);
    const int readyBefore = airfield().readyOnGround;

    world().simTime = 30;
    stepAirfield();  // 9.5 from home after the move: lands
    EXPECT_EQ(interceptor.state, Refuel);
    EXPECT_EQ(interceptor.position, home);
    EXPECT_EQ(interceptor.stateTime, 30.0);
    // Landing and refuelling are separate steps. Fuel rises by 1 a step from the next one on.
    EXPECT_EQ(interceptor.fuel, 57.5);

    stepAirfield(2);  // 58.5, 59.5
    EXPECT_EQ(interceptor.state, Refuel);
    EXPECT_EQ(airfield().readyOnGround, readyBefore);
    world().simTime = 36;
    stepAirfield();  // 60.5: full
    EXPECT_EQ(interceptor.state, Ready);
    // The last addition would give 60.5 and is cut to the full 60. Ammunition is restored and the
    // ground count raised in this same step, not at landing.
    EXPECT_EQ(interceptor.fuel, 60.0);
    EXPECT_EQ(interceptor.ammo, 10);
    EXPECT_EQ(interceptor.stateTime, 36.0);
    EXPECT_EQ(interceptor.destination, home);
    EXPECT_EQ(airfield().readyOnGround, readyBefore + 1);
    // Refuelling leaves the reload countdown and the attackers list alone, so both carry over into
    // the next flight.
    EXPECT_EQ(interceptor.reloadSteps, 6);
    EXPECT_EQ(interceptor.attackers.size(), 1u);

    // Parked: nothing more happens to it.
    stepAirfield(5);
    EXPECT_EQ(interceptor.state, Ready);
    EXPECT_EQ(interceptor.fuel, 60.0);
    // The count goes up once, on becoming ready, not on every step spent parked.
    EXPECT_EQ(airfield().readyOnGround, readyBefore + 1);
}

TEST_F(AirdromTest, EachLossIsLoggedAndCountedOnce)
{
    Plane& target = raidPlaneAt({100, 0, 0});
    Plane& attacking = interceptorAgainst(target);
    Plane& returning = interceptorAgainst(target);
    returning.state = Return;
    returning.destination = home;
    // Separate targets make it visible which of the two lost interceptors released its target.
    Plane& otherTarget = raidPlaneAt({0, 100, 0});
    returning.target = &otherTarget;
    attacking.kill();
    returning.kill();
    target.engaged = 1;
    otherTarget.engaged = 1;
    world().simTime = 64;

    // Several steps, so a loss handled again on a later step would show as extra log lines or a
    // lower interceptorsLeft.
    stepAirfield(4);
    const std::string line = "[ 64 ]: (Оборона) Истребитель с ИН " + std::to_string(attacking.id) + " убит";
    // Both losses give the same text because interceptors share one id, so a single expected line
    // serves for two.
    EXPECT_EQ(lines(), std::vector<std::string>(2, line));
    EXPECT_EQ(airfield().interceptorsLeft, 10);
    EXPECT_EQ(target.engaged, 0);       // released by the interceptor attacking it
    EXPECT_EQ(otherTarget.engaged, 1);  // not by one that was already heading home
    for (Plane* p : {&attacking, &returning}) {
        // A counted loss is moved to wreckPosition, with its destination there too, while its
        // state stays what it was when shot down.
        EXPECT_EQ(p->position, airfield().wreckPosition);
        EXPECT_EQ(p->destination, airfield().wreckPosition);
    }
    EXPECT_EQ(attacking.state, Attack);
    EXPECT_EQ(returning.state, Return);
    EXPECT_FALSE(world().interceptorsExhausted);
}

TEST_F(AirdromTest, LastLossExhaustsTheInterceptors)
{
    Plane& target = raidPlaneAt({100, 0, 0});
    Plane& interceptor = interceptorAgainst(target);
    // Pretends the other eleven are already lost. The first step, with this one alive, must leave
    // the exhausted flag unset; only its loss sets it.
    airfield().interceptorsLeft = 1;
    stepAirfield();
    EXPECT_FALSE(world().interceptorsExhausted);
    interceptor.kill();
    stepAirfield();
    EXPECT_EQ(airfield().interceptorsLeft, 0);
    EXPECT_TRUE(world().interceptorsExhausted);
}

TEST_F(AirdromTest, BombedOutAirfieldFliesNothingAndRecordsNoLoss)
{
    Plane& target = raidPlaneAt({100, 0, 0});
    Plane& flying = interceptorAgainst(target);
    Plane& downed = interceptorAgainst(target);
    // One normal step first, so both interceptors are away from home and have used fuel before the
    // airfield goes out of action.
    stepAirfield();
    const Point3 flyingAt = flying.position;
    const Point3 downedAt = downed.position;
    const double fuel = flying.fuel;

    world().airfieldAlive = false;
    downed.kill();
    stepAirfield(3);
    EXPECT_EQ(flying.position, flyingAt);
    EXPECT_EQ(flying.fuel, fuel);
    EXPECT_EQ(flying.state, Attack);
    EXPECT_EQ(downed.position, downedAt);
    // The downed interceptor is neither counted nor logged nor moved to the wreck position, since
    // a step of a dead airfield handles no plane.
    EXPECT_EQ(airfield().interceptorsLeft, 12);
    EXPECT_TRUE(lines().empty());
}

TEST_F(AirdromTest, ParkedInterceptorIsRelaunchedWithItsReloadAndRangeFlag)
{
    Plane& first = raidPlaneAt({100, 0, 0});
    // Uses up the whole stock, so a further launch has to find an interceptor parked at home
    // instead of building one.
    for (int i = 0; i < 12; ++i)
        airfield().engage(&first, {0, 0, 0});
    auto it = std::next(world().planes.begin());
    // The order in the list matters: the first two must be passed over, one for being shot down
    // and the other for being Ready but 20 away from home. The third is then taken and the fourth
    // stays parked.
    Plane& downedOnGround = *it++;
    Plane& inTheAir = *it++;
    Plane& parked = *it++;
    Plane& alsoParked = *it++;
    for (Plane* p : {&downedOnGround, &parked, &alsoParked}) {
        p->state = Ready;
        p->position = home;
        p->destination = home;
    }
    downedOnGround.kill();
    inTheAir.state = Ready;
    inTheAir.position = home + Point3(20, 0, 0);
    inTheAir.destination = home;
    parked.reloadSteps = 4;
    parked.inFiringRange = true;
    parked.speed = 0.5;
    // Matches the two living interceptors parked at home. engage() relies on this count, so a test
    // that parks planes by hand has to set it too.
    airfield().readyOnGround = 2;
    lines().clear();

    Plane& second = raidPlaneAt({0, 150, 0});
    const Point3 error(0, 4, 0);
    const double u = nextUniformAfterSeeding(2);
    airfield().engage(&second, error);

    EXPECT_EQ(parked.state, Attack);
    EXPECT_EQ(parked.target, &second);
    EXPECT_EQ(parked.speed, 1.0);
    // A relaunch draws its aim error the same way as a newly built interceptor does.
    EXPECT_EQ(parked.destination, second.position + error * u);
    EXPECT_EQ(parked.reloadSteps, 4);
    EXPECT_TRUE(parked.inFiringRange);
    EXPECT_EQ(alsoParked.state, Ready);
    EXPECT_EQ(inTheAir.state, Ready);
    EXPECT_EQ(airfield().readyOnGround, 1);
    // The first target, twelve interceptors and the second target.
    EXPECT_EQ(world().planes.size(), 14u);  // nobody new was built
    EXPECT_EQ(lines().size(), 1u);

    // Its first step is a duel step: no shot while reloading, a fifth of a
    // step towards its aim, and the range flag set by the new target.
    const int ammo = parked.ammo;
    stepAirfield();
    EXPECT_EQ(parked.ammo, ammo);
    EXPECT_EQ(parked.reloadSteps, 3);
    EXPECT_NEAR(distance(parked.position, home), 0.4, 1e-12);
    EXPECT_FALSE(parked.inFiringRange);
}

TEST_F(AirdromTest, InterceptorMissingFromTheGroundIsDroppedFromTheCount)
{
    Plane& target = raidPlaneAt({100, 0, 0});
    for (int i = 0; i < 12; ++i)
        airfield().engage(&target, {0, 0, 0});
    // Counted as ready, but shot down where it stood.
    Plane& phantom = *std::next(world().planes.begin());
    phantom.state = Ready;
    phantom.position = home;
    phantom.destination = home;
    phantom.kill();
    // Makes the count disagree with the list: one is said to be ready, but no living interceptor
    // stands at home and the stock is used up.
    airfield().readyOnGround = 1;
    lines().clear();

    Plane& second = raidPlaneAt({0, 150, 0});
    second.engaged = 1;  // as the radar leaves it
    const double next = nextUniformAfterSeeding(6);
    airfield().engage(&second, {1, 1, 1});

    EXPECT_EQ(airfield().readyOnGround, 0);
    // The target is released, so it does not stay marked as engaged with nobody sent against it.
    EXPECT_EQ(second.engaged, 0);
    for (const Plane& p : world().planes)
        EXPECT_NE(p.target, &second);
    // The launch line is written even though nobody flies. The time is 0 because this test leaves
    // the clock at its start.
    EXPECT_EQ(lines(), std::vector<std::string>{"[ 0 ]: Аэродром обороны посылает истребитель на самолёт с ИН=" +
                                                std::to_string(second.id) + " !"});
    // No interceptor was found, so no aim was drawn.
    EXPECT_EQ(world().random.uniformRandom(), next);
}
