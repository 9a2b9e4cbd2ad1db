#pragma once

#include "experiments/Quantity.h"
#include "experiments/Sweep.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A picture that cannot be drawn or written; what() is one line.
class HeatMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ImageFormat { Png, Svg };

// The format a file name asks for by its extension (.png, .svg, in any
// case); nullopt for any other name.
std::optional<ImageFormat> imageFormatOf(const std::string& path);

// An 8-bit colour.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A point of the picture, in pixels of the PNG (points of the SVG) from the
// top left corner.
struct PicturePoint {
    double x = 0, y = 0;
};

// One quantity over the cells of a sweep of one or two names, drawn the way
// the sweep reads best:
// - on the map, when the two names are the x and y of one unit: every cell
//   at its map position, the other units and the radar's detection circle at
//   theirs, the best cell for the defence marked, and a colour bar;
// - as an ordinary heat map with labelled axes and a colour bar for any
//   other two names;
// - for one name, as a chart of each value with its 95% interval on an axis
//   fitted to them (not pinned at 0, so that close values are told apart).
class HeatMap {
public:
    enum class Layout { Map, Grid, Bars };

    // `cells` holds the quantity's estimate for every cell of the grid, in
    // cell order (nullopt for a cell without battles). `battleValues`, when
    // given, holds every cell's value of the quantity in each of its
    // battles, battle k of every cell played on the same seed: the best set
    // is then the cells that a paired test cannot tell from the best cell
    // (see bestCells). Throws HeatMapError for a sweep of three names or a
    // cell count that does not match.
    HeatMap(const SweepGrid& grid, std::vector<std::optional<Estimate>> cells, Quantity quantity,
            std::uint64_t battlesPerCell, const std::vector<std::vector<double>>& battleValues = {});

    Layout layout() const { return layout_; }
    double width() const { return kWidth; }
    double height() const { return kHeight; }

    // The picture as the bytes of a PNG or SVG file.
    std::string render(ImageFormat format) const;

    // The colour that stands for `value` in the cells and the colour bar.
    Rgb colour(double value) const;
    // A point inside cell k that nothing but the cell's own colour covers
    // (unless a unit stands there on the map).
    PicturePoint samplePoint(std::uint64_t cell) const;
    // Where the colour bar shows `value` (nullopt for the bar chart, which
    // has none).
    std::optional<PicturePoint> colourBarPoint(double value) const;
    // The cell the defence does best in (highest where a higher value
    // favours the defence, lowest where it favours the raid; the longest
    // battle for the duration); nullopt without battles.
    std::optional<std::uint64_t> bestCell() const { return best_; }
    // The best set, in cell order, each marked in the picture. With the
    // cells' battles: the best cell and every cell that the paired t test
    // over the battles both played cannot tell from it at 5%, Holm-corrected
    // over the comparisons with all other cells (the cells share their
    // battle seeds, so luck that all cells share cancels out). Without them,
    // or with fewer than 2 battles: the cells whose value ties with the best
    // cell's.
    const std::vector<std::uint64_t>& bestCells() const { return bestCells_; }
    // Whether the best set comes from the paired test.
    bool bestSetTested() const { return bestSetTested_; }
    // The cells of the best set whose interval is too wide to tell where
    // they stand: the paired 95% interval of the cell minus the best cell
    // (the one compare gives) spans more than half the colour bar's range;
    // for the best cell itself, its own interval. Hatched in the picture.
    const std::vector<std::uint64_t>& tooWideCells() const { return tooWide_; }
    // The values the colour bar spans, low to high.
    std::pair<double, double> colourBarRange() const { return {low_, high_}; }

    static constexpr double kWidth = 960;
    static constexpr double kHeight = 720;
    // The family-wise level of the tests of the best set.
    static constexpr double kBestSetLevel = 0.05;

private:
    struct Box {
        double left, top, width, height;
    };
    friend class HeatMapPainter;

    Box cellBox(std::uint64_t cell) const;
    // The best set by the paired test over the cells' battles, and the cells
    // of it whose intervals are too wide.
    void testBestSet(const std::vector<std::vector<double>>& battleValues);
    // Map layout: the world bounds and scale that show every cell, unit and
    // the radar's detection circle.
    void fitMap();
    double mapX(double x) const;
    double mapY(double y) const;
    double barY(double value) const;

    SweepGrid grid_;
    std::vector<std::optional<Estimate>> cells_;
    Quantity quantity_;
    std::uint64_t battlesPerCell_;
    Layout layout_;
    std::optional<std::uint64_t> best_;
    std::vector<std::uint64_t> bestCells_;
    bool bestSetTested_ = false;
    std::size_t comparedCells_ = 0;  // the cells the best one was tested against
    std::vector<std::uint64_t> tooWide_;
    double low_ = 0, high_ = 1;  // the colour bar's range
    // Map layout: the axis that gives x and the one that gives y.
    std::size_t xAxis_ = 0, yAxis_ = 1;
    // Map layout: world bounds and their scale into the plot.
    double worldLeft_ = 0, worldTop_ = 0, scale_ = 1;
    // Map layout: each axis's cell edges, in sorted value order.
    std::vector<std::vector<double>> edges_;
    Box plot_{};
};
