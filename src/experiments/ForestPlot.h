#pragma once

#include "experiments/HeatMap.h"
#include "experiments/MultipleComparison.h"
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
    // The comparisons of three or more scenarios: one group of rows per
    // comparison, in the order of the tally's pairs; `labels` and `files`
    // name each scenario. A quantity has one scale in every group, so the
    // comparisons can be read against each other. An interval is the
    // comparison's own 95% interval; its colour says whether the comparison
    // differs by its Holm-adjusted p-value at 0.05 (grey where it does not).
    ForestPlot(const ManyWayTally& tally, std::vector<std::string> labels, std::vector<std::string> files);

    // The picture as the bytes of a PNG or SVG file.
    std::string render(ImageFormat format) const;

    // Where row q shows `value`, in pixels; the rows are those of the
    // quantities with a difference, in the order of kQuantities, group
    // after group (the comparisons in their order).
    PicturePoint point(Quantity q, double value) const { return point(0, q, value); }
    PicturePoint point(std::size_t group, Quantity q, double value) const;
    // The half range of row q's scale: it shows -halfRange to +halfRange.
    double halfRange(Quantity q) const;
    // The colour of row q's point and interval.
    Rgb colour(Quantity q) const { return colour(0, q); }
    Rgb colour(std::size_t group, Quantity q) const;

    double height() const { return height_; }

    // The comparisons one picture shows at most; each takes a group of rows.
    static constexpr std::size_t kMaxGroups = 30;

    static constexpr double kWidth = 960;
    static constexpr double kHeight = 720;

private:
    struct Row {
        Quantity quantity;
        PairedDifference difference;
        double halfRange;
        std::size_t group = 0;
        bool differs = false;
        double y = 0;  // the row's middle, in pixels
    };
    friend class ForestPlotPainter;
    const Row& row(std::size_t group, Quantity q) const;
    void scaleRows();

    std::vector<Row> rows_;
    std::uint64_t battles_;
    std::string nameA_, nameB_;
    // Three or more scenarios: each group's caption ("C - A") and the
    // scenarios' labels and files.
    std::vector<std::string> groupCaptions_;
    std::vector<std::string> labels_, files_;
    double top_ = 0;
    double height_ = kHeight;
};
