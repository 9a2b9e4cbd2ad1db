/*
 * Checks how the text of a sweep axis becomes a named list of values, and how several axes combine
 * with a base scenario into a numbered grid of cells. Parsing either yields an axis or throws an
 * error with a one-line message, and a grid is built from parsed axes, so the parsing tests come
 * first. The grid tests then follow a cell number to its values and to the scenario that carries
 * them, and cover the combinations a grid refuses.
 */
#include "experiments/Sweep.h"

#include "experiments/NumberParse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns a marker when the text parses, so wrongly accepted input fails the comparison with a
// readable message. Exceptions of another type pass through and fail the test.
std::string errorOf(const std::string& text)
{
    try {
        parseSweepAxis(text);
    } catch (const SweepError& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(SweepAxis, ParsesRangesAndLists)
{
    struct Case {
        const char* text;
        const char* name;
        std::vector<double> values;
    };
    // COUNT includes both ends: -200:100:4 has three steps of 300 / 3 = 100. A range may run
    // downwards, and a COUNT of 1 is accepted when both ends are equal. The coordinate -1e5 lies
    // exactly on the bound and is still allowed, as is the largest 32-bit life.
    const Case cases[] = {
        {"zrk-m.x=-200:100:4", "zrk-m.x", {-200, -100, 0, 100}},
        {"object.y=5:5:1", "object.y", {5}},
        {"airfield.x=10:-10:3", "airfield.x", {10, 0, -10}},
        {"fighter-base.y=0.1:0.3:3", "fighter-base.y", {0.1, 0.2, 0.3}},
        {"bomber-base.x=-1e5,0,2.5", "bomber-base.x", {-100000, 0, 2.5}},
        {"life-zrk-m=100:600:6", "life-zrk-m", {100, 200, 300, 400, 500, 600}},
        {"life-radar=1,2147483647,-7", "life-radar", {1, 2147483647, -7}},
        // As every option reads numbers: a value too small to represent is 0.
        {"zrk-m.x=1e-400,1", "zrk-m.x", {0, 1}},
        {"zrk-m.y=+010:-1e1:3", "zrk-m.y", {10, 0, -10}},
    };
    for (const auto& c : cases) {
        const SweepAxis axis = parseSweepAxis(c.text);
        EXPECT_EQ(axis.parameter.name, c.name);
        // Stops the test on a wrong length, since the loop below indexes both lists.
        ASSERT_EQ(axis.values.size(), c.values.size()) << c.text;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_DOUBLE_EQ(axis.values[i], c.values[i]) << c.text << " value " << i;
        // Stricter than the check in the loop, which allows a few units of rounding. In doubles
        // 0.1 + 0.2 is not 0.3, so a last value reached by adding steps could miss the end that
        // was typed.
        EXPECT_EQ(axis.values.back(), c.values.back()) << "the last value is exact: " << c.text;
    }
}

TEST(SweepAxis, RefusesWrongInputWithOneLine)
{
    struct Case {
        const char* text;
        const char* start;
    };
    // The second column is only the beginning of the message. Some refusals appear only once the
    // range is expanded: 100:600:4 steps by 500 / 3, so its second value is 266.67, no whole life,
    // and 3:3:2 gives 3 twice.
    const Case cases[] = {
        {"zrk-m.x", "'zrk-m.x' is not NAME=FROM:TO:COUNT"},
        {"zrk-m.z=1:2:3", "unknown name 'zrk-m.z' (known: object.x, object.y,"},
        {"radar.x=1:2:3", "unknown name 'radar.x'"},
        {"zrk-m.x=1:2", "zrk-m.x: '1:2' is not FROM:TO:COUNT"},
        {"zrk-m.x=1:2:0", "zrk-m.x: '1:2:0' is not FROM:TO:COUNT"},
        {"zrk-m.x=1:2:-3", "zrk-m.x: '1:2:-3' is not FROM:TO:COUNT"},
        {"zrk-m.x=1:2:2.5", "zrk-m.x: '1:2:2.5' is not FROM:TO:COUNT"},
        {"zrk-m.x=1:2:100001", "zrk-m.x: '1:2:100001' is not FROM:TO:COUNT"},
        {"zrk-m.x=0x10:2:3", "zrk-m.x: '0x10:2:3' is not FROM:TO:COUNT"},
        {"zrk-m.x=1,,2", "zrk-m.x: '' in '1,,2' is not a number"},
        {"zrk-m.x=1, 2", "zrk-m.x: ' 2' in '1, 2' is not a number"},
        {"zrk-m.x=inf", "zrk-m.x: 'inf' in 'inf' is not a number"},
        {"zrk-m.x=1e999", "zrk-m.x: '1e999' in '1e999' is not a number"},
        {"zrk-m.x=0:200000:3", "zrk-m.x: 200000 is outside the bound -100000..100000"},
        {"life-zrk-m=100:600:4", "life-zrk-m: the life 266.6666667 is not a whole number"},
        {"life-object=2147483648", "life-object: the life 2147483648 is not a whole number"},
        {"life-object=1.5", "life-object: the life 1.5 is not a whole number"},
        {"object.x=1,2,1", "object.x: the value 1 comes twice"},
        {"object.x=3:3:2", "object.x: the value 3 comes twice"},
        {"zrk-m.x=-200:0:1", "zrk-m.x: '-200:0:1' asks for 1 value from -200 to 0; give a COUNT of 2 or more"},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf(c.text);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(message.rfind(c.start, 0), 0u) << c.text << "\n  gave: " << message;
    }
}

TEST(SweepAxis, ReadsEveryValueAsTheCommandLineReadsANumber)
{
    // The same text is one number, or no number, everywhere it is typed.
    const char* texts[] = {"1e-400", "-1e-400", "010", "+5", "-0", ".5", "5.", "1e5", "1E+2", "0x10", "inf", "nan",
                           "-inf", " 5", "5 ", "", "1e999", "+-1", "e5", "1e", ".", "--1", "5e-324", "1_0"};
    for (const char* text : texts) {
        // Uses the coordinate limit because the axis below is a coordinate; both readers then face
        // the same bound.
        const auto option = parseDecimalNumber(text, kScenarioCoordinateLimit);
        // Stays empty when the axis is refused, so the comparison below demands that both readers
        // refuse or both give an equal number.
        std::optional<double> swept;
        try {
            swept = parseSweepAxis(std::string("zrk-m.x=") + text).values.at(0);
        } catch (const SweepError&) {
        }
        EXPECT_EQ(swept, option) << "'" << text << "'";
    }
}

TEST(SweepGrid, CellsRunWithTheLastAxisFastest)
{
    Scenario base;
    base.lives[0] = 1;
    const SweepGrid grid(base, {parseSweepAxis("zrk-m.x=-100,0"), parseSweepAxis("life-zrk-s=10:30:3")});
    ASSERT_EQ(grid.cellCount(), 6u);
    const std::vector<std::vector<double>> expected{{-100, 10}, {-100, 20}, {-100, 30}, {0, 10}, {0, 20}, {0, 30}};
    // The cell number splits by the length of the last axis: k = 4 gives 4 / 3 = 1 and 4 % 3 = 1,
    // so the second value of each axis, 0 and 20.
    for (std::uint64_t k = 0; k < 6; ++k) {
        EXPECT_EQ(grid.values(k), expected[k]) << "cell " << k;
        const Scenario s = grid.scenario(k);
        EXPECT_EQ(s.zrkM.x, expected[k][0]);
        EXPECT_EQ(s.lives[3], static_cast<int>(expected[k][1]));
        // Everything not varied is the base scenario's.
        EXPECT_EQ(s.zrkM.y, base.zrkM.y);
        // Set in the base before the grid was built; the sweep varies another life and must leave
        // this one alone.
        EXPECT_EQ(s.lives[0], 1);
        EXPECT_EQ(s.object, base.object);
    }
    EXPECT_EQ(grid.valueIndices(4), (std::vector<std::size_t>{1, 1}));
    EXPECT_FALSE(grid.mapUnit());
}

TEST(SweepGrid, KnowsWhenItLiesOnTheMap)
{
    // The axes may come in either order, but they must be the x and the y of one unit: two units,
    // or a single axis, give no map.
    EXPECT_EQ(SweepGrid({}, {parseSweepAxis("zrk-m.y=1,2"), parseSweepAxis("zrk-m.x=1,2")}).mapUnit(), "zrk-m");
    EXPECT_FALSE(SweepGrid({}, {parseSweepAxis("zrk-m.x=1,2"), parseSweepAxis("zrk-s.y=1,2")}).mapUnit());
    EXPECT_FALSE(SweepGrid({}, {parseSweepAxis("zrk-m.x=1,2")}).mapUnit());
}

TEST(SweepGrid, RefusesBadCombinations)
{
    EXPECT_THROW(SweepGrid({}, {}), SweepError);
    // The values differ, but one parameter cannot take two values in the same cell.
    EXPECT_THROW(SweepGrid({}, {parseSweepAxis("zrk-m.x=1,2"), parseSweepAxis("zrk-m.x=3,4")}), SweepError);
    const auto a = parseSweepAxis("object.x=1,2");
    // Four different parameters but only 2 * 1 * 1 * 1 = 2 cells, so the size of the grid is not
    // what is refused.
    EXPECT_THROW(SweepGrid({}, {a, parseSweepAxis("object.y=1"), parseSweepAxis("zrk-m.x=1"), parseSweepAxis("zrk-m.y=1")}),
                 SweepError);
    // Three axes that multiply to 1000 * 1000 * 2 = 2,000,000 cells.
    EXPECT_THROW(SweepGrid({}, {parseSweepAxis("object.x=0:1:1000"), parseSweepAxis("object.y=0:1:1000"),
                                parseSweepAxis("zrk-m.x=0:1:2")}),
                 SweepError);
}
