/*
 * Each row of a table sets the seven state flags of a fresh World, asks isBattleOver once and
 * compares both the answer and the four end counters. The function returns only yes or no, so the
 * rule that applied is read from the counter that moved. Rows with two causes at once fix the
 * order of the rules: radar, object, defence, raid. A last test shows that asking again counts
 * again.
 */
#include "battle/EndCheck.h"
#include "model/World.h"

#include <gtest/gtest.h>

namespace {

// The defaults describe a battle in full swing, with everything standing and neither side
// exhausted, so a row has to name only what differs.
struct Flags {
    bool radar = true, object = true, zrkM = true, zrkS = true, airfield = true;
    bool interceptorsExhausted = false, raidExhausted = false;
};

enum Reason { None, Radar, ObjectLoss, Defence, Raid };

struct Case {
    const char* name;
    Flags flags;
    Reason expected;
};

// Takes a plain function pointer, which a lambda converts to only if it captures nothing.
Flags with(void (*change)(Flags&))
{
    Flags f;
    change(f);
    return f;
}

}  // namespace

TEST(EndCheck, FirstApplicableRuleIsCountedOnce)
{
    // The defence is lost when both sites are gone and the airfield is either destroyed or out of
    // interceptors. One surviving site, or an airfield that can still send aircraft, keeps the
    // battle going.
    const Case cases[] = {
        {"all flags as reset", Flags{}, None},
        {"radar destroyed", with([](Flags& f) { f.radar = false; }), Radar},
        {"object destroyed", with([](Flags& f) { f.object = false; }), ObjectLoss},
        {"both sites destroyed, airfield with interceptors",
         with([](Flags& f) { f.zrkM = f.zrkS = false; }), None},
        {"both sites destroyed, airfield out of interceptors",
         with([](Flags& f) { f.zrkM = f.zrkS = false; f.interceptorsExhausted = true; }), Defence},
        {"both sites and the airfield destroyed",
         with([](Flags& f) { f.zrkM = f.zrkS = f.airfield = false; }), Defence},
        {"one site and the airfield destroyed", with([](Flags& f) { f.zrkM = f.airfield = false; }), None},
        {"interceptors exhausted, sites standing", with([](Flags& f) { f.interceptorsExhausted = true; }), None},
        {"raid exhausted", with([](Flags& f) { f.raidExhausted = true; }), Raid},
        {"radar and raid at once", with([](Flags& f) { f.radar = false; f.raidExhausted = true; }), Radar},
        {"radar and object at once", with([](Flags& f) { f.radar = false; f.object = false; }), Radar},
        {"defence spent as the last bomber falls",
         with([](Flags& f) { f.zrkM = f.zrkS = f.airfield = false; f.raidExhausted = true; }), Defence},
    };
    for (const Case& c : cases) {
        // A new World per row keeps the counters from adding up across rows, so 1 and 0 are the
        // exact values to expect.
        World world;
        world.radarAlive = c.flags.radar;
        world.objectAlive = c.flags.object;
        world.multiChannelZrkAlive = c.flags.zrkM;
        world.singleChannelZrkAlive = c.flags.zrkS;
        world.airfieldAlive = c.flags.airfield;
        world.interceptorsExhausted = c.flags.interceptorsExhausted;
        world.raidExhausted = c.flags.raidExhausted;

        EXPECT_EQ(isBattleOver(world), c.expected != None) << c.name;
        EXPECT_EQ(world.counters.endsByRadarLoss, c.expected == Radar ? 1 : 0) << c.name;
        EXPECT_EQ(world.counters.endsByObjectLoss, c.expected == ObjectLoss ? 1 : 0) << c.name;
        EXPECT_EQ(world.counters.endsByDefenceLoss, c.expected == Defence ? 1 : 0) << c.name;
        EXPECT_EQ(world.counters.endsByRaidLoss, c.expected == Raid ? 1 : 0) << c.name;
    }
}

TEST(EndCheck, EveryTrueAnswerCountsAgain)
{
    // The check changes the state it reads, so a caller must stop asking after the first true
    // answer or the end is counted twice.
    World world;
    world.resetWorld(1);
    world.raidExhausted = true;
    EXPECT_TRUE(isBattleOver(world));
    EXPECT_TRUE(isBattleOver(world));
    EXPECT_EQ(world.counters.endsByRaidLoss, 2);
}
