#include "model/Object.h"
#include "model/World.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Object, AliveOnlyAboveZero)
{
    World world;
    world.resetObjectIds();
    struct Case {
        double life;
        double alive;
    };
    const Case cases[] = {{0.0, 0.0}, {0.001, 1.0}, {-5.0, 0.0}, {1.0, 1.0},
                          {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const Case& c : cases) {
        Object o(world, Point3{}, c.life);
        EXPECT_EQ(o.alive(), c.alive) << "life " << c.life;
    }
}

TEST(Object, ConstructorsSetPositionLifeAndWeight)
{
    World world;
    world.resetObjectIds();
    const Object radar(world, 200.0);
    EXPECT_EQ(radar.position, Point3(0, 0, 0));
    EXPECT_EQ(radar.life, 200.0);
    const Object plane(world, 1, 2, 3);
    EXPECT_EQ(plane.position, Point3(1, 2, 3));
    EXPECT_EQ(plane.life, 1.0);
    const Object site(world, Point3(4, 5, 6), 600.0);
    EXPECT_EQ(site.position, Point3(4, 5, 6));
    EXPECT_EQ(site.life, 600.0);
    for (const Object* o : {&radar, &plane, &site})
        EXPECT_EQ(o->getWeight(), 1.0);
}

TEST(Object, NumbersAreConsecutiveAndCopiesKeepTheirNumber)
{
    World world;
    world.resetObjectIds();
    Object a(world, 1.0);
    Object b(world, 1.0);
    EXPECT_EQ(a.getId(), 0);
    EXPECT_EQ(b.getId(), 1);
    Object copy = b;
    EXPECT_EQ(copy.getId(), 1);
    a = b;
    EXPECT_EQ(a.getId(), 1);
    Object c(world, 1.0);
    EXPECT_EQ(c.getId(), 2);  // copies took no number
    world.resetObjectIds();
    EXPECT_EQ(Object(world, 1.0).getId(), 0);
}

TEST(Object, KillSetsLifeToZero)
{
    World world;
    Object o(world, Point3{}, 50.0);
    o.kill();
    EXPECT_EQ(o.life, 0.0);
    EXPECT_EQ(o.alive(), 0.0);
}

TEST(Object, PlainActiveMeanIgnoresEngage)
{
    World world;
    world.resetObjectIds();
    ActiveMean unit(world, Point3(1, 2, 0), 10.0);
    Object target(world, Point3(5, 5, 5), 1.0);
    unit.engage(&target, Point3(1, 1, 1));
    EXPECT_EQ(unit.position, Point3(1, 2, 0));
    EXPECT_EQ(unit.life, 10.0);
    EXPECT_EQ(target.position, Point3(5, 5, 5));
    EXPECT_EQ(target.life, 1.0);
}
