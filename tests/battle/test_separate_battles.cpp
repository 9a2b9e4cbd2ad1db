// Battles share nothing: two of them played at once, on two threads or in
// turns on one, give exactly the logs each gives when played alone.

#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "battle/EndCheck.h"
#include "battle/EventLog.h"
#include "model/Scenario.h"
#include "support/RecordingHost.h"
#include "units/Battlefield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Two battles that differ in everything: where the units stand, their
// lives, the model and the seed.
struct Pair {
    Scenario first;
    std::uint32_t firstSeed = 0;
    Scenario second;
    std::uint32_t secondSeed = 0;
};

Pair differentBattles()
{
    Pair p;
    p.firstSeed = 11;
    p.second.zrkM = {-20, 80, 0};
    p.second.airfield = {-60, -90, 0};
    p.second.lives = {300, 150, 900, 100, 250};
    p.second.model.raid.bombers = 25;
    p.secondSeed = 2024;
    return p;
}

Lines playAlone(const Scenario& scenario, std::uint32_t seed)
{
    RecordingHost host;
    BattleSettings settings;
    settings.seed = seed;
    const BattleRecord record = runBattle(scenario, settings, &host);
    EXPECT_TRUE(record.completed);
    EXPECT_NE(record.reason, EndReason::None) << "a battle that ends by itself";
    return host.lines;
}

}  // namespace

TEST(SeparateBattles, TwoThreadsAtOnceLogAsOneAfterTheOther)
{
    const Pair p = differentBattles();
    const Lines first = playAlone(p.first, p.firstSeed);
    const Lines second = playAlone(p.second, p.secondSeed);
    ASSERT_NE(first, second);

    // Each thread plays its battle several times over, both starting
    // together, so that the battles overlap whatever the scheduler does.
    constexpr int kRounds = 4;
    std::atomic<int> ready{0};
    std::vector<Lines> firstLogs(kRounds), secondLogs(kRounds);
    const auto play = [&ready](const Scenario& scenario, std::uint32_t seed, std::vector<Lines>& logs) {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        for (Lines& log : logs)
            log = playAlone(scenario, seed);
    };
    std::thread a([&] { play(p.first, p.firstSeed, firstLogs); });
    std::thread b([&] { play(p.second, p.secondSeed, secondLogs); });
    a.join();
    b.join();
    for (int k = 0; k < kRounds; ++k) {
        EXPECT_EQ(firstLogs[static_cast<std::size_t>(k)], first) << "round " << k;
        EXPECT_EQ(secondLogs[static_cast<std::size_t>(k)], second) << "round " << k;
    }
}

// Impossible with any per-thread state: both battles live on one thread,
// and each step of one comes between two steps of the other.
TEST(SeparateBattles, TwoBattlesSteppedInTurnOnOneThreadPlayAsAlone)
{
    const Pair p = differentBattles();
    Lines first = playAlone(p.first, p.firstSeed);
    Lines second = playAlone(p.second, p.secondSeed);
    // The run loop writes the end of the battle after its last step.
    ASSERT_EQ(first.back(), "Бой завершён.");
    ASSERT_EQ(second.back(), "Бой завершён.");
    first.pop_back();
    second.pop_back();

    BattleWorld a(p.first, p.firstSeed);
    BattleWorld b(p.second, p.secondSeed);
    RecordingHost hostA, hostB;
    HostLog logA(hostA), logB(hostB);
    a.battlefield().log.setSink(&logA);
    b.battlefield().log.setSink(&logB);
    // A step as the run loop plays it; false once the battle is over.
    const auto step = [](BattleWorld& w) {
        Battlefield& field = w.battlefield();
        if (isBattleOver(field))
            return false;
        w.stepUnits();
        field.simTime += field.timeStep;
        return true;
    };
    bool aGoes = true, bGoes = true;
    long long steps = 0;
    while ((aGoes || bGoes) && steps < 100000) {
        if (aGoes)
            aGoes = step(a);
        if (bGoes)
            bGoes = step(b);
        ++steps;
    }
    EXPECT_FALSE(aGoes || bGoes) << "both battles end";
    EXPECT_EQ(hostA.lines, first);
    EXPECT_EQ(hostB.lines, second);
    EXPECT_NE(a.battlefield().simTime, b.battlefield().simTime) << "the battles must last differently";
}
