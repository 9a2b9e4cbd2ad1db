/*
 * Checks the geometry and output of a horizontal bar chart of effects with whiskers. The tests ask
 * the chart where a bar index and a value land in the picture, and so test the layout without
 * decoding an image; rendering is checked only for its format and width.
 */
#include "experiments/TornadoChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The upper whisker ends differ from the bar lengths, so a scale fitted to the bars alone would
// end too early. The last bar has no length at all.
std::vector<TornadoChart::Bar> threeBars()
{
    return {{"radar.range", "150..450", 0.46, Interval{0.03, 0.90}, 0.05},
            {"zrk-m.kill-probability", "0.4..1", 0.39, Interval{0.0, 0.83}, 0.04},
            {"zrk-m.stock", "75..225", 0.0, Interval{0.0, 0.0}, std::nullopt}};
}

}  // namespace

TEST(TornadoChart, DrawsTheBarsTopDownOnAScaleFromZeroThatHoldsEveryWhisker)
{
    const TornadoChart chart(threeBars(), "mu* of share.raid", "effect");
    EXPECT_GE(chart.scaleEnd(), 0.90);
    EXPECT_LT(chart.scaleEnd(), 0.90 * 1.2) << "the longest whisker takes most of the width";
    // Below any position in the picture, so the first bar passes the strict comparison even at y =
    // 0.
    double previousY = -1;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GT(chart.point(i, 0).y, previousY) << "bar " << i << " lies under the one before";
        previousY = chart.point(i, 0).y;
        EXPECT_EQ(chart.point(i, 0).x, chart.point(0, 0).x) << "every bar starts at one 0";
        EXPECT_LT(chart.point(i, chart.scaleEnd()).x, TornadoChart::kWidth);
    }
    EXPECT_LT(chart.point(0, 0.39).x, chart.point(0, 0.46).x);
    EXPECT_LT(chart.point(2, 0).y, chart.height());
    // More factors, a taller picture.
    auto many = threeBars();
    // A separate copy, because a vector must not insert a range of its own elements into itself.
    const auto more = threeBars();
    many.insert(many.end(), more.begin(), more.end());
    EXPECT_GT(TornadoChart(many, "t", "a").height(), chart.height());
}

TEST(TornadoChart, NoEffectAnywhereStillGetsAScale)
{
    const TornadoChart chart({{"a", "0..1", 0.0, Interval{0.0, 0.0}, 0.0}}, "t", "a");
    // The longest whisker is 0 here, and a scale from 0 to 0 could not place any value.
    EXPECT_EQ(chart.scaleEnd(), 1.0);
}

TEST(TornadoChart, RefusesNoBarAndAnEffectThatIsNotANumber)
{
    EXPECT_THROW(TornadoChart({}, "t", "a"), HeatMapError);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(TornadoChart({{"a", "0..1", nan, std::nullopt, std::nullopt}}, "t", "a"), HeatMapError);
    // Here only the whisker is not a number. Such a value compares false with everything, so a
    // plain search for the maximum could pass over it.
    EXPECT_THROW(TornadoChart({{"a", "0..1", 0.1, Interval{0.0, nan}, std::nullopt}}, "t", "a"), HeatMapError);
}

TEST(TornadoChart, IsAPngOrAnSvg)
{
    const TornadoChart chart(threeBars(), "mu* of share.raid", "effect");
    EXPECT_EQ(chart.render(ImageFormat::Png).substr(0, 4), "\x89PNG");
    const std::string svg = chart.render(ImageFormat::Svg);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"960\""), std::string::npos) << svg.substr(0, 300);
}
