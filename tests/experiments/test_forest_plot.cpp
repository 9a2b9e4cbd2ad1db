#include "experiments/ForestPlot.h"

#include "support/BattleRecords.h"
#include "support/DecodedPng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// 40 pairs in which B, a stronger defence, wins 10 battles that A lost to
// the radar's loss, downs 2 more raid aircraft in each and lasts as long;
// no bomb falls and one interceptor is lost in every battle of both.
PairedTally strongerDefence()
{
    PairedTally t;
    for (int k = 0; k < 40; ++k) {
        const bool changed = k % 4 == 0;
        const int raid = 30 + k % 7;
        const double time = 3000.0 + 10.0 * k;
        t.add(completedBattle(changed ? EndReason::RadarLoss : EndReason::RaidLoss, 0, raid, 1, time),
              completedBattle(EndReason::RaidLoss, 0, raid + 2, 1, time));
    }
    return t;
}

}  // namespace

TEST(ForestPlot, PutsEveryZeroOnOneLineAndEachIntervalInsideItsOwnScale)
{
    const PairedTally tally = strongerDefence();
    const ForestPlot plot(tally, "a.json", "b.json");
    const double zeroX = plot.point(Quantity::ShareRadar, 0.0).x;
    double previousY = -1;
    for (const Quantity q : kQuantities) {
        EXPECT_EQ(plot.point(q, 0.0).x, zeroX) << quantityName(q);
        EXPECT_GT(plot.point(q, 0.0).y, previousY) << "rows in the order of the quantities";
        previousY = plot.point(q, 0.0).y;
        const auto d = *tally.difference(q);
        ASSERT_TRUE(d.ci) << quantityName(q);
        EXPECT_LE(std::fabs(d.ci->low), plot.halfRange(q)) << quantityName(q);
        EXPECT_LE(std::fabs(d.ci->high), plot.halfRange(q)) << quantityName(q);
        // The interval takes a good part of its row's width.
        EXPECT_GT(std::max(std::fabs(d.ci->low), std::fabs(d.ci->high)), plot.halfRange(q) / 2) << quantityName(q);
        EXPECT_LE(plot.point(q, -plot.halfRange(q)).x, plot.point(q, d.ci->low).x);
    }
}

TEST(ForestPlot, ColoursTheIntervalsThatExcludeZeroByTheSideTheyFavour)
{
    const PairedTally tally = strongerDefence();
    const ForestPlot plot(tally, "a.json", "b.json");
    struct Case {
        Quantity q;
        Rgb colour;
    };
    const Rgb defence{33, 102, 172}, raid{178, 24, 43}, undecided{140, 140, 140};
    // Fewer radar losses and more raid aircraft downed favour the defence;
    // the same bombs, interceptors and durations cannot tell.
    for (const Case c : {Case{Quantity::ShareRadar, defence}, Case{Quantity::ShareRaid, defence},
                         Case{Quantity::MeanRaidPlanesDowned, defence}, Case{Quantity::MeanBombsOnObject, undecided},
                         Case{Quantity::MeanDefencePlanesDowned, undecided}, Case{Quantity::MeanDuration, undecided}})
        EXPECT_EQ(plot.colour(c.q), c.colour) << quantityName(c.q);

    // Swapped, B is the weaker defence: the same rows turn red.
    PairedTally swapped;
    for (int k = 0; k < 40; ++k) {
        const bool changed = k % 4 == 0;
        swapped.add(completedBattle(EndReason::RaidLoss, 0, 32, 1, 3000),
                    completedBattle(changed ? EndReason::RadarLoss : EndReason::RaidLoss, 0, 30, 1, 3000));
    }
    const ForestPlot weaker(swapped, "b.json", "a.json");
    EXPECT_EQ(weaker.colour(Quantity::ShareRadar), raid);
    EXPECT_EQ(weaker.colour(Quantity::MeanRaidPlanesDowned), raid);

    // The PNG shows each point in its colour.
    const DecodedPng png(plot.render(ImageFormat::Png));
    ASSERT_TRUE(png.valid());
    EXPECT_EQ(png.width(), 960);
    for (const Quantity q : {Quantity::ShareRadar, Quantity::MeanRaidPlanesDowned, Quantity::MeanBombsOnObject})
        EXPECT_EQ(png.at(plot.point(q, tally.difference(q)->difference)), plot.colour(q)) << quantityName(q);
}

TEST(ForestPlot, SvgIsACompleteDocumentAndAnEmptyComparisonHasNoRows)
{
    const std::string svg = ForestPlot(strongerDefence(), "a.json", "b.json").render(ImageFormat::Svg);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    const ForestPlot empty(PairedTally{}, "a.json", "b.json");
    EXPECT_THROW(empty.point(Quantity::ShareRaid, 0.0), HeatMapError);
    EXPECT_TRUE(DecodedPng(empty.render(ImageFormat::Png)).valid());
}

TEST(ForestPlot, ManyScenariosGetAGroupPerComparisonOnOneScalePerQuantity)
{
    // A, B = A with a stronger defence, C = A: B - A differs, C - A cannot.
    ManyWayTally tally(3, ComparisonPlan::AgainstFirst);
    for (int k = 0; k < 40; ++k) {
        const bool changed = k % 4 == 0;
        const int raid = 30 + k % 7;
        const double time = 3000.0 + 10.0 * k;
        const BattleRecord a = completedBattle(changed ? EndReason::RadarLoss : EndReason::RaidLoss, 0, raid, 1, time);
        tally.add({a, completedBattle(EndReason::RaidLoss, 0, raid + 2, 1, time), a});
    }
    const ForestPlot plot(tally, {"A", "B", "C"}, {"a.json", "b.json", "a.json"});
    const Rgb defence{33, 102, 172}, undecided{140, 140, 140};
    EXPECT_EQ(plot.colour(0, Quantity::ShareRadar), defence);
    EXPECT_EQ(plot.colour(1, Quantity::ShareRadar), undecided);
    const double zeroX = plot.point(0, Quantity::ShareRadar, 0.0).x;
    double previousY = -1;
    for (std::size_t group = 0; group < 2; ++group)
        for (const Quantity q : kQuantities) {
            const PicturePoint p = plot.point(group, q, 0.0);
            EXPECT_EQ(p.x, zeroX);
            EXPECT_GT(p.y, previousY) << "group after group, rows in the order of the quantities";
            previousY = p.y;
            // One scale for a quantity in every group: the widest group's.
            EXPECT_EQ(plot.point(1, q, 1.0).x, plot.point(0, q, 1.0).x) << quantityName(q);
        }
    EXPECT_LT(previousY, plot.height());
    const DecodedPng png(plot.render(ImageFormat::Png));
    ASSERT_TRUE(png.valid());
    EXPECT_EQ(png.height(), static_cast<int>(plot.height()));
    EXPECT_EQ(png.at(plot.point(0, Quantity::ShareRadar, tally.tally(0).difference(Quantity::ShareRadar)->difference)),
              defence);
    EXPECT_THROW(ForestPlot(ManyWayTally(9, ComparisonPlan::AllPairs), std::vector<std::string>(9, "X"),
                            std::vector<std::string>(9, "x.json")),
                 HeatMapError);
}
