#include "experiments/HeatMap.h"

#include "support/DecodedPng.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::vector<std::optional<Estimate>> shares(const std::vector<double>& values, std::uint64_t n)
{
    std::vector<std::optional<Estimate>> cells;
    for (const double v : values) {
        const auto count = static_cast<std::uint64_t>(v * static_cast<double>(n) + 0.5);
        cells.push_back(Estimate{n, v, shareInterval95(count, n)});
    }
    return cells;
}

// Every cell's pixel has the colour of its value, and the colour bar shows
// that colour where it shows the value.
void expectCellsShowTheirValues(const HeatMap& map, const std::vector<std::optional<Estimate>>& cells,
                                const std::vector<std::uint64_t>& chosen)
{
    const DecodedPng png(map.render(ImageFormat::Png));
    ASSERT_TRUE(png.valid());
    EXPECT_EQ(png.width(), 960);
    EXPECT_EQ(png.height(), 720);
    for (const std::uint64_t k : chosen) {
        const double v = cells[k]->value;
        const Rgb expected = map.colour(v);
        const Rgb cell = png.at(map.samplePoint(k));
        EXPECT_EQ(cell, expected) << "cell " << k << " of value " << v;
        if (const auto bar = map.colourBarPoint(v)) {
            EXPECT_TRUE(near(png.at(*bar), cell, 4)) << "colour bar at value " << v;
        }
    }
}

}  // namespace

TEST(HeatMap, ImageFormatFollowsTheExtension)
{
    EXPECT_EQ(imageFormatOf("a/b.png"), ImageFormat::Png);
    EXPECT_EQ(imageFormatOf("B.SVG"), ImageFormat::Svg);
    EXPECT_EQ(imageFormatOf("map.jpg"), std::nullopt);
    EXPECT_EQ(imageFormatOf("png"), std::nullopt);
}

TEST(HeatMap, ColoursRunFromDarkToLightAcrossTheValues)
{
    const SweepGrid grid({}, {parseSweepAxis("life-radar=1,2,3")});
    const HeatMap map(grid, shares({0.2, 0.5, 0.8}, 100), Quantity::ShareRaid, 100);
    EXPECT_EQ(map.layout(), HeatMap::Layout::Bars);
    const Rgb dark = map.colour(0.0), light = map.colour(1.0);
    EXPECT_LT(dark.r + dark.g + dark.b, light.r + light.g + light.b);
    EXPECT_EQ(map.bestCell(), 2u);
}

TEST(HeatMap, OnTheMapCellsShowTheColourBarColourOfTheirValue)
{
    // 5 x 4 positions of ZRK-M, away from the other units.
    const SweepGrid grid({}, {parseSweepAxis("zrk-m.x=-50:150:5"), parseSweepAxis("zrk-m.y=100:250:4")});
    std::vector<double> values;
    for (std::uint64_t k = 0; k < grid.cellCount(); ++k)
        values.push_back(static_cast<double>((k * 7) % 20) / 20.0);
    const auto cells = shares(values, 200);
    const HeatMap map(grid, cells, Quantity::ShareRaid, 200);
    ASSERT_EQ(map.layout(), HeatMap::Layout::Map);
    // The best cell for the defence is the highest share of raids spent.
    EXPECT_EQ(values[*map.bestCell()], 0.95);
    expectCellsShowTheirValues(map, cells, {0, 3, 7, 12, *map.bestCell(), 19});

    // Map coordinates: x grows to the right, y upwards.
    const auto first = map.samplePoint(0);          // x -50, y 100
    const auto lastOfRow = map.samplePoint(3);      // x -50, y 250
    const auto lastColumn = map.samplePoint(16);    // x 150, y 100
    EXPECT_LT(lastOfRow.y, first.y);
    EXPECT_GT(lastColumn.x, first.x);
    EXPECT_NEAR(lastColumn.x - first.x, (lastOfRow.y - first.y) * -200.0 / 150.0, 1e-9) << "one scale on both axes";
}

TEST(HeatMap, AnOrdinaryHeatMapAndABarChartShowTheirValues)
{
    const SweepGrid grid({}, {parseSweepAxis("life-zrk-m=100:600:3"), parseSweepAxis("airfield.y=-60,0")});
    std::vector<std::optional<Estimate>> cells;
    for (const double v : {0.5, 2.25, 4.0, 1.0, 3.0, 0.0})
        cells.push_back(Estimate{50, v, Interval{v * 0.8, v * 1.2 + 0.07}});
    const HeatMap map(grid, cells, Quantity::MeanBombsOnObject, 50);
    ASSERT_EQ(map.layout(), HeatMap::Layout::Grid);
    EXPECT_EQ(map.bestCell(), 5u) << "fewest bombs on the object";
    expectCellsShowTheirValues(map, cells, {0, 1, 2, 3, 4, 5});

    const SweepGrid line({}, {parseSweepAxis("life-airfield=100,200,300,400")});
    const auto bars = shares({0.3, 0.9, 0.6, 0.45}, 400);
    const HeatMap chart(line, bars, Quantity::ShareRaid, 400);
    ASSERT_EQ(chart.layout(), HeatMap::Layout::Bars);
    expectCellsShowTheirValues(chart, bars, {0, 1, 2, 3});
    // Markers rise with their value.
    EXPECT_LT(chart.samplePoint(1).y, chart.samplePoint(0).y);
}

TEST(HeatMap, SvgIsACompleteDocumentOfThePicture)
{
    const SweepGrid grid({}, {parseSweepAxis("zrk-s.x=-200,-150"), parseSweepAxis("zrk-s.y=0,50")});
    const HeatMap map(grid, shares({0.1, 0.2, 0.3, 0.4}, 10), Quantity::ShareObject, 10);
    const std::string svg = map.render(ImageFormat::Svg);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"960\""), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(HeatMap, RefusesThreeNamesAndMissingCells)
{
    const SweepGrid three({}, {parseSweepAxis("object.x=1,2"), parseSweepAxis("object.y=1,2"), parseSweepAxis("life-radar=1,2")});
    EXPECT_THROW(HeatMap(three, std::vector<std::optional<Estimate>>(8), Quantity::ShareRaid, 1), HeatMapError);
    const SweepGrid two({}, {parseSweepAxis("object.x=1,2")});
    EXPECT_THROW(HeatMap(two, std::vector<std::optional<Estimate>>(3), Quantity::ShareRaid, 1), HeatMapError);
    // No battles at all still draws.
    const HeatMap empty(two, std::vector<std::optional<Estimate>>(2), Quantity::ShareRaid, 0);
    EXPECT_FALSE(empty.bestCell());
    EXPECT_TRUE(DecodedPng(empty.render(ImageFormat::Png)).valid());
}

TEST(HeatMap, ValuesTooCloseForTheMapsScaleStillShowAsCells)
{
    // Two y values 1e-7 apart: by their own positions the cells would be a
    // ten-millionth of a map unit high. (Away from the radar at x = 0, whose
    // marker would cover a cell's centre.)
    const SweepGrid grid({}, {parseSweepAxis("zrk-m.x=-250:-50:3"), parseSweepAxis("zrk-m.y=5,5.0000001")});
    const auto cells = shares({0.1, 0.3, 0.5, 0.7, 0.9, 0.2}, 100);
    const HeatMap map(grid, cells, Quantity::ShareRaid, 100);
    ASSERT_EQ(map.layout(), HeatMap::Layout::Map);
    expectCellsShowTheirValues(map, cells, {0, 1, 2, 3, 4, 5});
    EXPECT_GE(map.samplePoint(0).y - map.samplePoint(1).y, 8.0) << "the higher y lies above, a cell's height away";
}

TEST(HeatMap, TheColourBarOfOneValueEverywhereStaysInsideTheQuantitysRange)
{
    const SweepGrid grid({}, {parseSweepAxis("zrk-m.x=-250:-50:3"), parseSweepAxis("zrk-m.y=5")});
    struct Case {
        Quantity quantity;
        double value;
        double low, high;  // the bounds the colour bar must stay within
    };
    const Case cases[] = {
        {Quantity::ShareRaid, 1.0, 0.0, 1.0},
        {Quantity::ShareRadar, 0.0, 0.0, 1.0},
        {Quantity::MeanBombsOnObject, 0.0, 0.0, 1e300},
    };
    for (const Case& c : cases) {
        const std::vector<std::optional<Estimate>> cells(3, Estimate{20, c.value, Interval{c.value, c.value}});
        const HeatMap map(grid, cells, c.quantity, 20);
        const auto [low, high] = map.colourBarRange();
        EXPECT_GE(low, c.low) << quantityName(c.quantity);
        EXPECT_LE(high, c.high) << quantityName(c.quantity);
        EXPECT_LT(low, high) << quantityName(c.quantity);
        EXPECT_TRUE(low <= c.value && c.value <= high) << quantityName(c.quantity);
        expectCellsShowTheirValues(map, cells, {0, 1, 2});
    }
}

TEST(HeatMap, EveryCellThatTiesAsBestIsRinged)
{
    const SweepGrid grid({}, {parseSweepAxis("life-zrk-m=100,200,300"), parseSweepAxis("life-zrk-s=100,200")});
    const auto cells = shares({0.25, 1.0, 0.5, 1.0, 0.0, 1.0}, 40);
    const HeatMap map(grid, cells, Quantity::ShareRaid, 40);
    EXPECT_EQ(map.bestCells(), (std::vector<std::uint64_t>{1, 3, 5}));
    EXPECT_EQ(map.bestCell(), 1u);

    // Along the row from a cell's centre to its right edge, a ringed cell
    // shows the ring's white; an unringed one only its own colour.
    const DecodedPng png(map.render(ImageFormat::Png));
    auto ringed = [&](std::uint64_t k) {
        const PicturePoint centre = map.samplePoint(k);
        for (double dx = 0; dx < 60; ++dx)
            if (png.at({centre.x + dx, centre.y}) == Rgb{255, 255, 255})
                return true;
        return false;
    };
    for (std::uint64_t k = 0; k < 6; ++k)
        EXPECT_EQ(ringed(k), k % 2 == 1) << "cell " << k;
}

TEST(HeatMap, TheChartOfOneNameFitsItsAxisToTheValuesAndIntervals)
{
    // 0.9912 and 0.9999 of 10000 battles: on an axis from 0 they would sit
    // a pixel apart; fitted to the intervals they lie far apart, each
    // interval inside the plot.
    const SweepGrid line({}, {parseSweepAxis("life-airfield=100,200")});
    const auto close = shares({0.9912, 0.9999}, 10000);
    const HeatMap chart(line, close, Quantity::ShareRaid, 10000);
    const auto [low, high] = chart.colourBarRange();
    EXPECT_GT(low, 0.98);
    EXPECT_LE(high, 1.0);
    EXPECT_LE(low, close[0]->ci->low);
    EXPECT_GE(high, close[1]->ci->high);
    EXPECT_GT(chart.samplePoint(0).y - chart.samplePoint(1).y, 200.0);
    expectCellsShowTheirValues(chart, close, {0, 1});

    // Counts never get an axis below 0.
    const auto counts = std::vector<std::optional<Estimate>>{Estimate{30, 0.1, Interval{0.0, 0.4}},
                                                             Estimate{30, 2.0, Interval{1.5, 2.6}}};
    const HeatMap bombs(line, counts, Quantity::MeanBombsOnObject, 30);
    EXPECT_EQ(bombs.colourBarRange().first, 0.0);
}

namespace {

// Each cell's estimate of a mean from its battles' values.
std::vector<std::optional<Estimate>> meansOf(const std::vector<std::vector<double>>& values)
{
    std::vector<std::optional<Estimate>> cells;
    for (const auto& v : values) {
        RunningMoments m;
        for (const double x : v)
            m.add(x);
        cells.push_back(Estimate{m.count(), m.mean(), meanInterval95(m.mean(), m.standardDeviation(), m.count())});
    }
    return cells;
}

}  // namespace

TEST(HeatMap, TheBestSetIsWhatAPairedTestCannotTellFromTheBestAndWideIntervalsAreHatched)
{
    // 20 battles of four cells on the same seeds: cell 1 plays exactly as
    // cell 0, the best; cell 2 downs 5 fewer aircraft in every battle; cell 3
    // is as good on average but 4 above or below in every battle.
    const SweepGrid grid({}, {parseSweepAxis("life-zrk-m=100,200"), parseSweepAxis("life-zrk-s=100,200")});
    std::vector<std::vector<double>> values(4);
    for (int k = 0; k < 20; ++k) {
        const double base = 40.0 + k % 3;
        values[0].push_back(base);
        values[1].push_back(base);
        values[2].push_back(base - 5.0);
        values[3].push_back(base + (k % 2 == 0 ? 4.0 : -4.2));
    }
    const auto cells = meansOf(values);
    const HeatMap map(grid, cells, Quantity::MeanRaidPlanesDowned, 20, values);
    EXPECT_TRUE(map.bestSetTested());
    EXPECT_EQ(map.bestCell(), 0u);
    EXPECT_EQ(map.bestCells(), (std::vector<std::uint64_t>{0, 1, 3}));
    EXPECT_EQ(map.tooWideCells(), (std::vector<std::uint64_t>{3}));

    // Without the battles only the exact tie is the best set.
    const HeatMap untested(grid, cells, Quantity::MeanRaidPlanesDowned, 20);
    EXPECT_FALSE(untested.bestSetTested());
    EXPECT_EQ(untested.bestCells(), (std::vector<std::uint64_t>{0, 1}));

    // Every cell's centre keeps its colour; the ringed cells show the ring's
    // white beside it, the hatched one dark lines across its side.
    const DecodedPng png(map.render(ImageFormat::Png));
    ASSERT_TRUE(png.valid());
    auto seen = [&](std::uint64_t k, double from, double to, Rgb colour, int tolerance) {
        const PicturePoint centre = map.samplePoint(k);
        for (double dx = from; dx < to; ++dx)
            if (near(png.at({centre.x + dx, centre.y}), colour, tolerance))
                return true;
        return false;
    };
    for (std::uint64_t k = 0; k < 4; ++k) {
        EXPECT_EQ(png.at(map.samplePoint(k)), map.colour(cells[k]->value)) << "cell " << k;
        EXPECT_EQ(seen(k, 0, 30, {255, 255, 255}, 0), k != 2) << "ring of cell " << k;
        EXPECT_EQ(seen(k, 60, 90, {0, 0, 0}, 40), k == 3) << "hatching of cell " << k;
    }
}

TEST(HeatMap, TheBestSetIsCorrectedForTheNumberOfCells)
{
    // A cell 1 below the best in 6 of 20 battles: paired p about 0.01, told
    // apart from the best alone, but not among eight comparisons (Holm).
    struct Case {
        const char* axis;
        bool ringed;
    };
    for (const Case c : {Case{"life-zrk-m=100,200", false}, Case{"life-zrk-m=100:900:9", true}}) {
        const SweepGrid grid({}, {parseSweepAxis(c.axis)});
        std::vector<std::vector<double>> values(grid.cellCount(), std::vector<double>(20, 10.0));
        for (int k = 0; k < 6; ++k)
            values[1][static_cast<std::size_t>(3 * k)] = 9.0;
        const HeatMap map(grid, meansOf(values), Quantity::MeanRaidPlanesDowned, 20, values);
        const auto& best = map.bestCells();
        EXPECT_EQ(std::find(best.begin(), best.end(), 1u) != best.end(), c.ringed) << c.axis;
        EXPECT_EQ(best.size(), grid.cellCount() - (c.ringed ? 0 : 1)) << c.axis;
    }
    // A table of battles of the wrong shape is refused.
    const SweepGrid two({}, {parseSweepAxis("life-zrk-m=100,200")});
    EXPECT_THROW(HeatMap(two, shares({0.5, 0.5}, 20), Quantity::ShareRaid, 20, {{1.0, 0.0}}), HeatMapError);
}
