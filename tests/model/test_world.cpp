#include "model/Random.h"
#include "model/World.h"
#include "units/Plane.h"
#include "units/ZRK.h"

#include <gtest/gtest.h>

namespace {

// Records the designations it receives.
class RecordingUnit : public ActiveMean {
public:
    RecordingUnit() : ActiveMean(Point3{}, 1.0) {}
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
        g_activeUnits = {&zrkM, &zrkS, &airfield};
        g_planes.clear();
    }
    void TearDown() override
    {
        g_activeUnits.clear();
        g_planes.clear();
    }
    RecordingUnit zrkM, zrkS, airfield;
};

}  // namespace

TEST_F(WorldTest, ResetWorldPreparesABattle)
{
    g_simTime = 500;
    g_timeStep = 7;
    g_radarAlive = g_objectAlive = g_airfieldAlive = false;
    g_multiChannelZrkAlive = g_singleChannelZrkAlive = false;
    g_raidExhausted = g_interceptorsExhausted = true;
    g_targetProbabilities[2] = 0.0;

    resetWorld(1);

    EXPECT_EQ(g_timeStep, 2.0);
    EXPECT_EQ(g_simTime, 0.0);
    EXPECT_TRUE(g_radarAlive && g_objectAlive && g_airfieldAlive && g_multiChannelZrkAlive && g_singleChannelZrkAlive);
    EXPECT_FALSE(g_raidExhausted);
    EXPECT_FALSE(g_interceptorsExhausted);
    const double weights[] = {0.0, 0.0, 0.9, 0.09, 0.01};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g_targetProbabilities[i], weights[i]);
    EXPECT_EQ(rng::rand(), 41);  // seeded with the given seed
}

TEST_F(WorldTest, DesignationReachesTheNumberedUnitOnly)
{
    Object target(Point3{}, 1.0);
    const Point3 offset{0.1, 0.2, 0.3};
    for (int unitNo : {-1, 0, 4, 5})
        designateTarget(unitNo, &target, offset);
    EXPECT_EQ(zrkM.calls + zrkS.calls + airfield.calls, 0);

    designateTarget(1, &target, offset);
    designateTarget(2, &target, offset);
    designateTarget(2, &target, offset);
    designateTarget(3, &target, offset);
    EXPECT_EQ(zrkM.calls, 1);
    EXPECT_EQ(zrkS.calls, 2);
    EXPECT_EQ(airfield.calls, 1);
    EXPECT_EQ(airfield.lastTarget, &target);
    EXPECT_EQ(airfield.lastOffset, offset);
}

TEST_F(WorldTest, AddPlaneAppendsACopyWithTheSameId)
{
    resetObjectIds();
    addPlane(Plane(0, 0, 0, false, true));
    Plane plane(10, 20, 0, true, false);
    plane.speed = 1.0;
    addPlane(plane);
    ASSERT_EQ(g_planes.size(), 2u);
    EXPECT_EQ(g_planes.back().getId(), plane.getId());
    EXPECT_EQ(g_planes.back().position, Point3(10, 20, 0));
    EXPECT_EQ(g_planes.back().speed, 1.0);
    EXPECT_TRUE(g_planes.back().isInterceptor());
}

TEST(ZrkCharacteristics, SitesConvertTheirCharacteristicsAtTheTimeStep)
{
    resetWorld(1);
    resetObjectIds();
    const ZRK m(Point3{}, kZrkMCharacteristics, 600);
    const ZRK s(Point3{}, kZrkSCharacteristics, 500);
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
