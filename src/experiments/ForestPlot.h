#pragma once

#include "experiments/HeatMap.h"
#include "experiments/PairedComparison.h"

#include <string>
#include <vector>

// The picture of a comparison: every quantity's paired difference B - A as
// a point with its 95% interval, one row a quantity (a forest plot). The
// quantities have different units, so each row has a scale of its own,
// symmetric about 0, and every row's 0 lies on one vertical line: an
// interval that crosses it cannot tell A from B. An interval that excludes
// 0 is drawn blue where B is better for the defence, red where it is better
// for the raid (black for the duration, which favours neither side); one
// that holds 0 is grey.
class ForestPlot {
public:
    // `nameA` and `nameB` name the two scenarios in the caption.
    ForestPlot(const PairedTally& tally, std::string nameA, std::string nameB);

    // The picture as the bytes of a PNG or SVG file.
    std::string render(ImageFormat format) const;

    // Where row q shows `value`, in pixels; the rows are those of the
    // quantities with a difference, in the order of kQuantities.
    PicturePoint point(Quantity q, double value) const;
    // The half range of row q's scale: it shows -halfRange to +halfRange.
    double halfRange(Quantity q) const;
    // The colour of row q's point and interval.
    Rgb colour(Quantity q) const;

    static constexpr double kWidth = 960;
    static constexpr double kHeight = 720;

private:
    struct Row {
        Quantity quantity;
        PairedDifference difference;
        double halfRange;
    };
    friend class ForestPlotPainter;
    const Row& row(Quantity q) const;
    std::size_t rowIndex(Quantity q) const;

    std::vector<Row> rows_;
    std::uint64_t battles_;
    std::string nameA_, nameB_;
};
