#pragma once

#include "experiments/Confidence.h"
#include "experiments/HeatMap.h"

#include <optional>
#include <string>
#include <vector>

// The picture of a screening: one horizontal bar per factor, from 0 to the
// size of its effect, with the effect's 95% interval as a whisker, the
// largest at the top (a tornado chart). Where the noise of the battles alone
// would give an effect of some size, a grey tick marks it on the bar, so a
// bar that hardly passes its tick says little.
class TornadoChart {
public:
    struct Bar {
        std::string name;   // the factor
        std::string range;  // "LOW..HIGH", shown beside the name
        double value = 0.0; // the effect's size, >= 0
        std::optional<Interval> interval;
        std::optional<double> noise;
    };

    // `title` above the bars, `axis` under the scale. The bars are drawn in
    // the order given (the caller sorts them). Throws HeatMapError for no
    // bar or a value that is not a finite number.
    TornadoChart(std::vector<Bar> bars, std::string title, std::string axis);

    // The picture as the bytes of a PNG or SVG file.
    std::string render(ImageFormat format) const;

    double width() const { return kWidth; }
    // Grows with the number of bars.
    double height() const;
    // The scale shows 0 to this.
    double scaleEnd() const { return scaleEnd_; }
    // Where bar i shows `value`, in pixels (the bar's middle line).
    PicturePoint point(std::size_t bar, double value) const;

    static constexpr double kWidth = 960;

private:
    friend class TornadoPainter;
    std::vector<Bar> bars_;
    std::string title_, axis_;
    double scaleEnd_ = 1.0;
};
