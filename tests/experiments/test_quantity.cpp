/*
 * Feeds small sets of hand-made battles into tallies and checks the resulting quantities and their
 * 95% intervals against hand-worked figures or the interval functions. Records go into a
 * QuantityTally for one side, or in pairs into a PairedTally, whose difference() compares two
 * sides battle by battle. Both return optionals, so battles are added before a result is
 * dereferenced. The name tests pin the text that stands for a quantity, including aliases that are
 * read but not given back.
 */
#include "experiments/PairedComparison.h"
#include "experiments/Quantity.h"

#include "support/BattleRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

BattleRecord record(EndReason reason, int bombs, int raid, int defence, double time)
{
    return completedBattle(reason, bombs, raid, defence, time);
}

}  // namespace

TEST(Quantity, NamesRoundTripAndUnknownNamesAreRefused)
{
    // The order must match kQuantities, because the names are compared by index.
    const std::vector<std::string> expected{"share.radar_destroyed",   "share.object_destroyed",
                                            "share.defence_spent",     "share.raid_spent",
                                            "mean.duration_s",         "mean.bombs_on_object",
                                            "mean.raid_planes_downed", "mean.defence_planes_downed"};
    ASSERT_EQ(kQuantities.size(), expected.size());
    std::string list;
    for (std::size_t i = 0; i < kQuantities.size(); ++i) {
        EXPECT_EQ(quantityName(kQuantities[i]), expected[i]);
        EXPECT_EQ(quantityFromName(expected[i]), kQuantities[i]);
        list += (i ? ", " : "") + expected[i];
    }
    EXPECT_EQ(quantityNameList(), list);
    // Lookup matches the whole name and its case: a capital letter, a missing share prefix or an
    // added .low suffix each gives nullopt.
    EXPECT_EQ(quantityFromName("share.Raid"), std::nullopt);
    EXPECT_EQ(quantityFromName("raid"), std::nullopt);
    EXPECT_EQ(quantityFromName("share.raid_spent.low"), std::nullopt);
    // The sign tells which direction helps the defence: 1 when a larger value does, as with raids
    // beaten, -1 when it hurts, as with bombs on the object.
    EXPECT_EQ(quantityFavoursDefence(Quantity::ShareRaid), 1);
    EXPECT_EQ(quantityFavoursDefence(Quantity::MeanBombsOnObject), -1);
}

// Results and scripts written before the names said what ended the battle
// and carried the duration's unit still name the same quantities.
TEST(Quantity, TheOlderNamesStayAliases)
{
    const std::pair<const char*, Quantity> aliases[] = {
        {"share.radar", Quantity::ShareRadar},     {"share.object", Quantity::ShareObject},
        {"share.defence", Quantity::ShareDefence}, {"share.raid", Quantity::ShareRaid},
        {"mean.duration", Quantity::MeanDuration},
    };
    for (const auto& [old, q] : aliases) {
        EXPECT_EQ(quantityFromName(old), q) << old;
        EXPECT_NE(quantityName(q), std::string(old)) << "the alias is not what results say";
    }
}

TEST(QuantityTally, EstimatesEachQuantityWithItsMethod)
{
    QuantityTally t;
    EXPECT_EQ(t.estimate(Quantity::ShareRaid), std::nullopt);
    t.add(record(EndReason::RaidLoss, 0, 10, 1, 1000));
    t.add(record(EndReason::RaidLoss, 0, 12, 0, 1200));
    t.add(record(EndReason::ObjectLoss, 0, 8, 2, 1500));
    t.add(record(EndReason::RaidLoss, 0, 11, 1, 900));
    EXPECT_EQ(t.battles(), 4u);

    const auto raid = *t.estimate(Quantity::ShareRaid);
    EXPECT_EQ(raid.value, 0.75);
    const Interval share = wilsonClopperPearsonInterval95(3, 4);
    EXPECT_EQ(raid.ci->low, share.low);
    EXPECT_EQ(raid.ci->high, share.high);
    // Three ones and a zero around 0.75 have squared deviations summing to 0.75; divided by n - 1
    // = 3 that is 0.25, whose root is 0.5.
    EXPECT_NEAR(t.standardDeviation(Quantity::ShareRaid), 0.5, 1e-12);

    // No bomb fell: an upper bound of 3.689 / 4, not [0, 0].
    const auto bombs = *t.estimate(Quantity::MeanBombsOnObject);
    EXPECT_EQ(bombs.value, 0.0);
    EXPECT_EQ(bombs.ci->low, 0.0);
    EXPECT_NEAR(bombs.ci->high, 3.689 / 4, 1e-3);

    const auto duration = *t.estimate(Quantity::MeanDuration);
    EXPECT_EQ(duration.value, 4600.0 / 4);
    // Durations 1000, 1200, 1500, 900: Hall's interval with t(3) = 3.1824463.
    const RunningMoments& times = t.moments(Quantity::MeanDuration);
    const Interval hall = skewedMeanInterval95(1150.0, times.standardDeviation(), times.skewness(), 4);
    EXPECT_EQ(duration.ci->low, hall.low);
    EXPECT_EQ(duration.ci->high, hall.high);
    // Around the mean 1150 the squared deviations are 22500, 2500, 122500 and 62500, which sum to
    // 210000; the divisor is again n - 1.
    EXPECT_NEAR(times.standardDeviation(), std::sqrt(210000.0 / 3.0), 1e-9);

    const auto raidDowned = *t.estimate(Quantity::MeanRaidPlanesDowned);
    EXPECT_EQ(raidDowned.value, 41.0 / 4);
    EXPECT_LT(raidDowned.ci->low, raidDowned.value);
    EXPECT_GT(raidDowned.ci->high, raidDowned.value);
}

TEST(QuantityTally, ADurationOfOneBattleHasNoIntervalAndNoIntervalGoesBelowZero)
{
    QuantityTally one;
    one.add(record(EndReason::RadarLoss, 3, 0, 0, 10));
    // One duration shows no spread to build an interval from, while a bomb count gets one even
    // from a single battle.
    EXPECT_FALSE(one.estimate(Quantity::MeanDuration)->ci);
    EXPECT_TRUE(one.estimate(Quantity::MeanBombsOnObject)->ci);

    // A single large count among zeros: Student's t would reach below 0.
    QuantityTally rare;
    for (int i = 0; i < 99; ++i)
        rare.add(record(EndReason::RaidLoss, 0, 0, 0, 0.5));
    // The durations average 50.495 with a standard error near 50, so a symmetric t interval would
    // start near -49.
    rare.add(record(EndReason::ObjectLoss, 40, 0, 0, 5000));
    for (const Quantity q : kQuantities) {
        const auto e = *rare.estimate(q);
        ASSERT_TRUE(e.ci) << quantityName(q);
        EXPECT_GE(e.ci->low, 0.0) << quantityName(q);
        EXPECT_LE(e.ci->low, e.value) << quantityName(q);
        EXPECT_GE(e.ci->high, e.value) << quantityName(q);
    }
}

TEST(PairedTally, AScenarioAgainstItselfHasNoDifferenceAndNoChangedBattle)
{
    PairedTally t;
    const std::vector<BattleRecord> battles{record(EndReason::RaidLoss, 0, 10, 1, 1000),
                                            record(EndReason::ObjectLoss, 2, 8, 2, 1500),
                                            record(EndReason::RaidLoss, 1, 11, 1, 900)};
    for (const auto& b : battles)
        t.add(b, b);
    EXPECT_EQ(t.changedOutcomes(), 0u);
    for (const Quantity q : kQuantities) {
        const auto d = *t.difference(q);
        EXPECT_EQ(d.difference, 0.0) << quantityName(q);
        EXPECT_EQ(d.changedBattles, 0u) << quantityName(q);
        EXPECT_FALSE(d.differs()) << quantityName(q);
    }
}

TEST(PairedTally, UsesThePairingOfTheBattles)
{
    // B downs exactly two more raid aircraft than A in every battle: the
    // paired interval is far narrower than either side's although both vary
    // widely. It does not shrink to [2, 2]: the gains, a count that never
    // varied, keep the Poisson width of 40 in 20 battles, and the losses,
    // never seen, are bounded by 3.689 / 20 losses of the gains' size 2.
    PairedTally t;
    for (int k = 0; k < 20; ++k) {
        // Since 7 and 13 share no factor, the first 13 battles give each count from 0 to 12 once,
        // so the sides vary widely while their gap stays 2.
        const int raid = (k * 7) % 13;
        // Side A loses the object in battles 0 to 4 and B beats the raid in all 20, so the shares
        // are 0.75 and 1.
        const EndReason reasonA = k < 5 ? EndReason::ObjectLoss : EndReason::RaidLoss;
        t.add(record(reasonA, 0, raid, 0, 100.0 + k), record(EndReason::RaidLoss, 0, raid + 2, 0, 100.0 + k));
    }
    const auto downed = *t.difference(Quantity::MeanRaidPlanesDowned);
    EXPECT_EQ(downed.difference, 2.0);
    const Interval poisson = poissonMeanInterval95(40.0, 20.0);
    // The shortfall of the gains and the bound on unseen losses, 2 * 3.6889 / 20 = 0.369, combine
    // as a root of squares. The upper limit has no such term, as losses could only lower the
    // difference.
    EXPECT_NEAR(downed.ci->low, 2.0 - std::hypot(2.0 - poisson.low, 2.0 * 3.6889 / 20.0), 1e-4);
    EXPECT_EQ(downed.ci->high, poisson.high);
    EXPECT_LT(downed.ci->high - downed.ci->low, (downed.a.ci->high - downed.a.ci->low) / 2.0);
    EXPECT_TRUE(downed.differs());

    const auto raid = *t.difference(Quantity::ShareRaid);
    EXPECT_EQ(raid.difference, 0.25);
    EXPECT_EQ(raid.changedBattles, 5u);
    // The interval rests on the battles whose outcome changed: 5 in B's favour, 0 against, out of
    // 20.
    const Interval discordant = pairedShareDifferenceFromDiscordant95(5, 0, 20);
    EXPECT_EQ(raid.ci->low, discordant.low);
    EXPECT_EQ(raid.ci->high, discordant.high);
    EXPECT_EQ(t.changedOutcomes(), 5u);
    EXPECT_FALSE(t.difference(Quantity::MeanDuration)->differs());
}
