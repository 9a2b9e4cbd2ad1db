#include "model/Random.h"
#include "model/World.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

#include <gtest/gtest.h>

namespace {

// Records the designations it receives.
class RecordingUnit : public ActiveMean {
public:
    explicit RecordingUnit(World& world) : ActiveMean(world, Point3{}, 1.0) {}
    void engage(Object* target, Point3 aimOffset) override
    {
        ++calls;
        lastTarget = target;
        lastOffset = aimOffset;
    }
    int calls = 0;
    Object* lastTarget = nullptr;
    Point3 lastOffset;
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.activeUnits = {&zrkM, &zrkS, &airfield};
        world.planes.clear();
    }
    void TearDown() override
    {
        world.activeUnits.clear();
        world.planes.clear();
    }
    Battlefield world;
    RecordingUnit zrkM{world}, zrkS{world}, airfield{world};
};

}  // namespace

TEST_F(WorldTest, ResetWorldPreparesABattle)
{
    world.simTime = 500;
    world.timeStep = 7;
    world.radarAlive = world.objectAlive = world.airfieldAlive = false;
    world.multiChannelZrkAlive = world.singleChannelZrkAlive = false;
    world.raidExhausted = world.interceptorsExhausted = true;
    world.targetProbabilities[2] = 0.0;

    world.resetWorld(1);

    EXPECT_EQ(world.timeStep, 2.0);
    EXPECT_EQ(world.simTime, 0.0);
    EXPECT_TRUE(world.radarAlive && world.objectAlive && world.airfieldAlive && world.multiChannelZrkAlive && world.singleChannelZrkAlive);
    EXPECT_FALSE(world.raidExhausted);
    EXPECT_FALSE(world.interceptorsExhausted);
    const double weights[] = {0.0, 0.0, 0.9, 0.09, 0.01};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(world.targetProbabilities[i], weights[i]);
    EXPECT_EQ(world.random.rand(), 41);  // seeded with the given seed
}

TEST_F(WorldTest, DesignationReachesTheNumberedUnitOnly)
{
    Object target(world, Point3{}, 1.0);
    const Point3 offset{0.1, 0.2, 0.3};
    for (int unitNo : {-1, 0, 4, 5})
        world.designateTarget(unitNo, &target, offset);
    EXPECT_EQ(zrkM.calls + zrkS.calls + airfield.calls, 0);

    world.designateTarget(1, &target, offset);
    world.designateTarget(2, &target, offset);
    world.designateTarget(2, &target, offset);
    world.designateTarget(3, &target, offset);
    EXPECT_EQ(zrkM.calls, 1);
    EXPECT_EQ(zrkS.calls, 2);
    EXPECT_EQ(airfield.calls, 1);
    EXPECT_EQ(airfield.lastTarget, &target);
    EXPECT_EQ(airfield.lastOffset, offset);
}

TEST_F(WorldTest, AddPlaneAppendsACopyWithTheSameId)
{
    world.resetObjectIds();
    world.addPlane(Plane(world, 0, 0, 0, false, true));
    Plane plane(world, 10, 20, 0, true, false);
    plane.speed = 1.0;
    world.addPlane(plane);
    ASSERT_EQ(world.planes.size(), 2u);
    EXPECT_EQ(world.planes.back().getId(), plane.getId());
    EXPECT_EQ(world.planes.back().position, Point3(10, 20, 0));
    EXPECT_EQ(world.planes.back().speed, 1.0);
    EXPECT_TRUE(world.planes.back().isInterceptor());
}

TEST(ZrkCharacteristics, SitesConvertTheirCharacteristicsAtTheTimeStep)
{
    Battlefield world;
    world.resetWorld(1);
    world.resetObjectIds();
    const ZRK m(world, Point3{}, kZrkMCharacteristics, 600);
    const ZRK s(world, Point3{}, kZrkSCharacteristics, 500);
    EXPECT_EQ(m.reloadInterval, 150.0);
    EXPECT_EQ(m.missileSpeed, 5.0);
    EXPECT_EQ(m.sectorWidth, 100.0 / 180 * 3.14159);
    EXPECT_EQ(m.channels, 6);
    EXPECT_EQ(m.readyMissiles, 6);
    EXPECT_EQ(m.freeChannels, 6);
    EXPECT_EQ(m.channelSlots.size(), 6u);
    EXPECT_EQ(m.missileStock, 150);
    EXPECT_EQ(s.reloadInterval, 75.0);
    EXPECT_EQ(s.missileSpeed, 1.8 * 2.0);
    EXPECT_DOUBLE_EQ(s.missileSpeed, 3.6);
    EXPECT_EQ(s.sectorWidth, 90.0 / 180 * 3.14159);
    EXPECT_EQ(s.refire, 1);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.aimSigma, Point3(0.003, 0.003, 0.003));
}
