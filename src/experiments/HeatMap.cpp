/*
 * Turns the results of a sweep over one or two varied names into a picture: cells laid over a map,
 * an even grid, or markers with intervals for one name. The HeatMap constructor does the
 * calculating once: it picks the layout, finds the best cells, sets the value range low_ to high_,
 * may replace the best cells by a tested set, and last fits the map's scale. Those steps build on
 * one another, so their order matters. After that cellBox(), colour(), barY() and mapX()/mapY()
 * are pure conversions from cells and values to pixels and colours. HeatMapPainter reads them to
 * draw, and samplePoint() and colourBarPoint() give positions from the same geometry, so a change
 * to it moves the drawing and those points together.
 */
#include "experiments/HeatMap.h"

#include "experiments/DesignError.h"
#include "experiments/Optimisation.h"
#include "experiments/PairedComparison.h"
#include "experiments/Picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

// Perceptually even from dark to light, readable in grey and by most
// colour-blind readers: nine stops of the viridis map.
constexpr Rgb kStops[] = {{68, 1, 84},    {72, 40, 120},  {62, 73, 137},  {49, 104, 142}, {38, 130, 142},
                          {31, 158, 137}, {53, 183, 121}, {110, 206, 88}, {253, 231, 37}};
// No blend of neighbouring stops gives this grey, so an empty cell cannot be taken for a value.
constexpr Rgb kNoBattles{200, 200, 200};

// The radar's detection range, in map units, drawn on the map layout.
constexpr double kRadarRange = 300.0;

// Where the parts of the picture go, in pixels.
constexpr double kPlotLeft = 90, kPlotTop = 60, kPlotRight = 200, kPlotBottom = 80;
// The bar stands inside the 200 pixels that kPlotRight keeps free: the plot ends 200 from the
// right edge, the bar runs from 170 to 142, and its tick labels and rotated title take the rest.
// Change these together.
constexpr double kBarLeftFromRight = 170, kBarWidth = 28;
// The least size of a cell on the map, in pixels, so that values too close
// together to tell apart on the map's scale still show as cells.
constexpr double kMinCellPixels = 12;
// The side of a value's marker in the chart of one name, in pixels.
constexpr double kMarkerPixels = 16;

// Four significant digits: 0.99991 becomes "0.9999", and 12340 becomes "1.234e+04".
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// Round steps of 1, 2 or 5 times a power of ten, about `target` of them.
std::vector<double> niceTicks(double low, double high, int target)
{
    std::vector<double> ticks;
    // An empty range gives a single tick; written as a negation, the test also catches a NaN
    // bound, which would otherwise reach the logarithm.
    if (!(high > low))
        return {low};
    // For 0 to 1 with a target of 6, rough is 0.167 and power 0.1; 1 x 0.1 is too small and 2 x
    // 0.1 is enough, so the step is 0.2 and the ticks are 0, 0.2, ... 1. The step is never below
    // rough, so the count stays near the target or under it.
    const double rough = (high - low) / target;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    // The small tolerance keeps a last tick that rounding has pushed just past `high`, and a tick
    // that should be 0 but came out as something like 1e-17 is set to 0, so that its label reads
    // "0".
    for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step)
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

// Cell edges for values placed at their own positions: midway between
// neighbours, half a spacing beyond the outer ones.
std::vector<double> edgesOf(std::vector<double> sorted)
{
    // Needs at least one value, in ascending order, and gives one edge more than there are values:
    // 0, 100, 300 give -50, 50, 200, 400. A single value has no neighbour to measure from and gets
    // 10 map units on either side.
    std::vector<double> edges;
    if (sorted.size() == 1)
        return {sorted[0] - 10.0, sorted[0] + 10.0};
    edges.push_back(sorted[0] - (sorted[1] - sorted[0]) / 2.0);
    for (std::size_t i = 1; i < sorted.size(); ++i)
        edges.push_back((sorted[i - 1] + sorted[i]) / 2.0);
    edges.push_back(sorted.back() + (sorted.back() - sorted[sorted.size() - 2]) / 2.0);
    return edges;
}

// Cell edges by rank, each cell `width` wide, centred on the values'
// middle: for values so close together that their own positions would make
// cells too thin to see.
std::vector<double> edgesByRank(const std::vector<double>& sorted, double width)
{
    // For 10, 11, 12 and a width of 4 the middle is 11 and the edges are 5, 9, 13, 17: the cells
    // keep the values' order and centre but no longer their distances.
    const double middle = (sorted.front() + sorted.back()) / 2.0;
    const double start = middle - width * static_cast<double>(sorted.size()) / 2.0;
    std::vector<double> edges;
    for (std::size_t i = 0; i <= sorted.size(); ++i)
        edges.push_back(start + width * static_cast<double>(i));
    return edges;
}

// The position a value would have in ascending order, found by counting the smaller ones: in 300,
// 100, 200 index 0 has rank 2. It links an axis, whose values may come in any order, to the edges,
// which are built from sorted values. Equal values share a rank and so a cell box.
std::size_t rankOf(const std::vector<double>& values, std::size_t index)
{
    std::size_t rank = 0;
    for (const double v : values)
        rank += v < values[index];
    return rank;
}

// The label of each unit of kScenarioPositions on the map, in its order.
constexpr const char* kUnitLabels[] = {"object", "ZRK-M", "ZRK-S", "fighter base", "bomber base", "airfield"};
// Labels and positions are matched by index alone. This catches a unit added to one list and not
// the other, but not a different order.
static_assert(std::size(kUnitLabels) == std::size(kScenarioPositions));

}  // namespace

// Draws a HeatMap on a Cairo context; the same drawing makes the PNG and the SVG.
class HeatMapPainter {
public:
    HeatMapPainter(const HeatMap& map, cairo_t* cr) : m_(map), cr_(cr) {}

    void paint()
    {
        // The white ground must come first, as painting covers the whole surface.
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        title();
        switch (m_.layout_) {
        case HeatMap::Layout::Map: paintMap(); break;
        case HeatMap::Layout::Grid: paintGrid(); break;
        case HeatMap::Layout::Bars: paintBars(); break;
        }
    }

private:
    void setColour(Rgb c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

    void text(const std::string& s, double x, double y, double align, double size = 13, double angle = 0)
    {
        drawText(cr_, s, x, y, align, size, angle);
    }

    void title()
    {
        std::string names;
        for (const auto& a : m_.grid_.axes())
            names += (names.empty() ? "" : " and ") + a.parameter.name;
        cairo_set_source_rgb(cr_, 0, 0, 0);
        text(std::string(quantityName(m_.quantity_)) + " over " + names + ", " + std::to_string(m_.battlesPerCell_) +
                 " battles per cell",
             HeatMap::kWidth / 2, 25, 0.5, 16);
    }

    // Shared by the three layouts; for a chart of one name the boxes are the small square markers.
    void fillCells()
    {
        for (std::uint64_t k = 0; k < m_.grid_.cellCount(); ++k) {
            const auto box = m_.cellBox(k);
            setColour(m_.cells_[k] ? m_.colour(m_.cells_[k]->value) : kNoBattles);
            cairo_rectangle(cr_, box.left, box.top, box.width, box.height);
            cairo_fill(cr_);
        }
    }

    // A ring around the centre of every cell of the best set that leaves
    // the centre itself showing the cell's colour, and hatching over the
    // cells of it whose intervals are too wide to tell. Drawn before the
    // units, whose labels stay on top.
    void markBest()
    {
        // Hatching goes first, so that the ring of the same cell lies over its lines.
        for (const std::uint64_t k : m_.tooWide_)
            hatch(k);
        for (const std::uint64_t k : m_.bestCells_)
            ring(k);
    }

    // Diagonal lines, white under black so that they show on any colour,
    // placed so that the cell's centre lies midway between two of them.
    void hatch(std::uint64_t cell)
    {
        const auto box = m_.cellBox(cell);
        constexpr double spacing = 9;
        // The clip cuts the long diagonals to this cell; without the restore at the end it would
        // also cut whatever is drawn next.
        cairo_save(cr_);
        cairo_rectangle(cr_, box.left, box.top, box.width, box.height);
        cairo_clip(cr_);
        const double cx = box.left + box.width / 2, cy = box.top + box.height / 2;
        // Far enough for the diagonals to cover the cell from corner to corner. For a 20 by 16
        // cell reach is 36 and the offsets run -31.5, -22.5, -13.5, -4.5, 4.5 and so on, which
        // leaves the centre, at offset 0, halfway between two lines.
        const double reach = box.width + box.height;
        for (const auto& [width, grey] : {std::pair{2.2, 1.0}, std::pair{1.0, 0.0}}) {
            cairo_set_line_width(cr_, width);
            cairo_set_source_rgb(cr_, grey, grey, grey);
            // Lines x - y = cx - cy + spacing (j + 1/2).
            for (double offset = spacing / 2 - spacing * std::ceil(reach / spacing); offset <= reach; offset += spacing) {
                cairo_move_to(cr_, cx + offset - reach, cy - reach);
                cairo_line_to(cr_, cx + offset + reach, cy + reach);
            }
            cairo_stroke(cr_);
        }
        cairo_restore(cr_);
    }

    void ring(std::uint64_t cell)
    {
        const auto box = m_.cellBox(cell);
        // A quarter of the cell's shorter side, within limits: a 12-pixel cell would give 3 and
        // gets 4, a 40-pixel one gets 10, a 60-pixel one gets 11 instead of 15. The white stroke
        // reaches 1.5 inwards, so a disc of at least 2.5 pixels in radius keeps the cell's colour.
        const double r = std::clamp(0.25 * std::min(box.width, box.height), 4.0, 11.0);
        const double cx = box.left + box.width / 2, cy = box.top + box.height / 2;
        cairo_set_line_width(cr_, 3);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        // An arc is joined by a straight line to any current point, so the path is cleared first.
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, r, 0, 2 * M_PI);
        cairo_stroke(cr_);
        cairo_set_line_width(cr_, 1.5);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, r + 2, 0, 2 * M_PI);
        cairo_stroke(cr_);
    }

    // The cells of the best set: where they are, for one; how many, for more.
    std::string bestSetWords(const char* mark) const
    {
        // Needs best_ to be set; callers check that or bestSetTested_, which is set only together
        // with a best cell.
        const std::string value = number(m_.cells_[*m_.best_]->value);
        const auto count = m_.bestCells_.size();
        // Without a test the set holds exact ties, and a single best cell gives an empty string,
        // which tells bestCaption() to write its own sentence.
        if (!m_.bestSetTested_) {
            if (count > 1)
                return std::string(mark) + ": the " + std::to_string(count) +
                       " cells that tie as best for the defence: " + value;
            return "";
        }
        std::string where;
        const auto values = m_.grid_.values(*m_.best_);
        for (std::size_t i = 0; i < values.size(); ++i)
            where += (i ? ", " : "") + m_.grid_.axes()[i].parameter.name + " = " + number(values[i]);
        // The set counts the best cell itself, hence count - 1 for the others; comparedCells_ is
        // the number of comparisons the Holm correction covers, not the number of cells in the
        // grid.
        return std::string(mark) + ": best for the defence (" + where + "): " + value +
               (count > 1 ? ", and " + std::to_string(count - 1) + " a paired test cannot tell from it (Holm over " +
                                std::to_string(m_.comparedCells_) + ", 5%)"
                          : ", told from all " + std::to_string(m_.comparedCells_) +
                                " others by a paired test (Holm, 5%)");
    }

    void bestCaption()
    {
        // No cell had battles, so there is nothing to name, and the lines below would read an
        // empty best_.
        if (!m_.best_)
            return;
        cairo_set_source_rgb(cr_, 0, 0, 0);
        if (const std::string words = bestSetWords("ringed"); !words.empty()) {
            text(words, kPlotLeft, HeatMap::kHeight - 22, 0, 11);
            if (!m_.tooWide_.empty())
                text("hatched: " + std::to_string(m_.tooWide_.size()) +
                         " of them with an interval wider than half the colour bar: too few battles to tell",
                     kPlotLeft, HeatMap::kHeight - 8, 0, 11);
            return;
        }
        std::string where;
        const auto values = m_.grid_.values(*m_.best_);
        for (std::size_t i = 0; i < values.size(); ++i)
            where += (i ? ", " : "") + m_.grid_.axes()[i].parameter.name + " = " + number(values[i]);
        text("ringed: best cell for the defence (" + where + "): " + number(m_.cells_[*m_.best_]->value), kPlotLeft,
             HeatMap::kHeight - 18, 0, 12);
    }

    void colourBar()
    {
        const double left = HeatMap::kWidth - kBarLeftFromRight, top = m_.plot_.top, height = m_.plot_.height;
        const int rows = static_cast<int>(height);
        // One strip a pixel high per row, coloured by the value at its middle: with 400 rows the
        // top strip shows high_ less 0.5/400 of the range. Row 0 is the top, so values fall as r
        // grows.
        for (int r = 0; r < rows; ++r) {
            const double v = m_.high_ - (r + 0.5) / rows * (m_.high_ - m_.low_);
            setColour(m_.colour(v));
            cairo_rectangle(cr_, left, top + r, kBarWidth, 1);
            cairo_fill(cr_);
        }
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, 1);
        cairo_rectangle(cr_, left - 0.5, top - 0.5, kBarWidth + 1, height + 1);
        cairo_stroke(cr_);
        for (const double t : niceTicks(m_.low_, m_.high_, 6)) {
            // colourBarPoint() has no answer for the chart of one name, so this method may be
            // called for the map and the grid alone. Using it here keeps the ticks level with the
            // colours.
            const double y = m_.colourBarPoint(t)->y;
            cairo_move_to(cr_, left + kBarWidth, y);
            cairo_line_to(cr_, left + kBarWidth + 5, y);
            cairo_stroke(cr_);
            text(number(t), left + kBarWidth + 8, y, 0, 12);
        }
        text(quantityWords(m_.quantity_), HeatMap::kWidth - 45, top + height / 2, 0.5, 13, -M_PI / 2);
    }

    void frame()
    {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, 1);
        // The half pixel puts the 1-pixel line on whole pixels just outside the plot, where it is
        // sharp and covers no cell.
        cairo_rectangle(cr_, m_.plot_.left - 0.5, m_.plot_.top - 0.5, m_.plot_.width + 1, m_.plot_.height + 1);
        cairo_stroke(cr_);
    }

    void axisLabels(const std::string& x, const std::string& y)
    {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        text(x, m_.plot_.left + m_.plot_.width / 2, m_.plot_.top + m_.plot_.height + 42, 0.5, 14);
        text(y, 24, m_.plot_.top + m_.plot_.height / 2, 0.5, 14, -M_PI / 2);
    }

    // Draws in the colour and line width the caller has set, as yTick() does; the layouts set
    // black before they call either.
    void xTick(double x, const std::string& label)
    {
        const double bottom = m_.plot_.top + m_.plot_.height;
        cairo_move_to(cr_, x, bottom);
        cairo_line_to(cr_, x, bottom + 5);
        cairo_stroke(cr_);
        text(label, x, bottom + 16, 0.5, 12);
    }

    void yTick(double y, const std::string& label)
    {
        cairo_move_to(cr_, m_.plot_.left - 5, y);
        cairo_line_to(cr_, m_.plot_.left, y);
        cairo_stroke(cr_);
        text(label, m_.plot_.left - 8, y, 1, 12);
    }

    void paintMap()
    {
        const auto& box = m_.plot_;
        // Cells, range circle and unit labels are cut at the plot's edge. The restore has to come
        // before the caption and the ticks, which lie outside it.
        cairo_save(cr_);
        cairo_rectangle(cr_, box.left, box.top, box.width, box.height);
        cairo_clip(cr_);
        fillCells();
        markBest();

        // The radar at the origin and its detection range.
        const double ox = m_.mapX(0), oy = m_.mapY(0);
        // The scale is the same along x and y, so the range is a true circle.
        cairo_set_source_rgb(cr_, 0.2, 0.2, 0.2);
        cairo_set_line_width(cr_, 1.2);
        const double dash[] = {6, 4};
        cairo_set_dash(cr_, dash, 2, 0);
        cairo_new_path(cr_);
        cairo_arc(cr_, ox, oy, kRadarRange * m_.scale_, 0, 2 * M_PI);
        cairo_stroke(cr_);
        // Back to solid lines, or the outlines of the unit markers would be dashed too.
        cairo_set_dash(cr_, nullptr, 0, 0);
        // Above the circle's top, so that the dashes cross no letter.
        text("radar detection range", ox, oy - kRadarRange * m_.scale_ - 9, 0.5, 11);
        unitMarker(ox, oy, "radar");

        // This layout is chosen only when the grid varies a unit's position, so the name is there.
        // That unit gets no marker, because the cells themselves are its positions.
        const std::string swept = *m_.grid_.mapUnit();
        for (std::size_t i = 0; i < std::size(kScenarioPositions); ++i) {
            if (swept == kScenarioPositions[i].name)
                continue;
            const Point3& p = m_.grid_.base().*kScenarioPositions[i].member;
            unitMarker(m_.mapX(p.x), m_.mapY(p.y), kUnitLabels[i]);
        }
        cairo_restore(cr_);
        bestCaption();

        frame();
        cairo_set_line_width(cr_, 1);
        // The map's far edges follow from its top left corner and the scale; world y grows
        // upwards, so the bottom is found by subtracting.
        const double worldRight = m_.worldLeft_ + box.width / m_.scale_;
        const double worldBottom = m_.worldTop_ - box.height / m_.scale_;
        for (const double t : niceTicks(m_.worldLeft_, worldRight, 8))
            xTick(m_.mapX(t), number(t));
        for (const double t : niceTicks(worldBottom, m_.worldTop_, 8))
            yTick(m_.mapY(t), number(t));
        const auto& axes = m_.grid_.axes();
        axisLabels(axes[m_.xAxis_].parameter.name + " (map x)", axes[m_.yAxis_].parameter.name + " (map y)");
        colourBar();
    }

    void unitMarker(double x, double y, const char* label)
    {
        cairo_set_line_width(cr_, 1.5);
        cairo_new_path(cr_);
        cairo_arc(cr_, x, y, 5, 0, 2 * M_PI);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        // Keeps the circle's path after filling, so that the stroke below can outline it.
        cairo_fill_preserve(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_stroke(cr_);
        // On a pale ground, so that neither a cell's colour nor a ring nor
        // hatching hides a letter.
        cairo_text_extents_t e;
        // The text is measured at the size it is drawn in below, or the pale ground would not fit
        // it. The ground starts 2 pixels before the label and ends 2 after it, and its 16 pixels
        // of height are centred on the label's line.
        cairo_set_font_size(cr_, 12);
        cairo_text_extents(cr_, label, &e);
        cairo_set_source_rgba(cr_, 1, 1, 1, 0.8);
        cairo_rectangle(cr_, x + 6, y - 9 - 8, e.x_advance + 4, 16);
        cairo_fill(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        text(label, x + 8, y - 9, 0, 12);
    }

    void paintGrid()
    {
        fillCells();
        markBest();
        bestCaption();
        frame();
        cairo_set_line_width(cr_, 1);
        const auto& axes = m_.grid_.axes();
        for (std::size_t i = 0; i < axes[0].values.size(); ++i) {
            // Relies on cell numbers in which the second name runs fastest: with 3 by 4 values,
            // cells 0, 4 and 8 have the second name's first value and give the columns, and cells
            // 0 to 3 give the rows.
            const auto b = m_.cellBox(i * axes[1].values.size());
            xTick(b.left + b.width / 2, number(axes[0].values[i]));
        }
        for (std::size_t j = 0; j < axes[1].values.size(); ++j) {
            const auto b = m_.cellBox(j);
            yTick(b.top + b.height / 2, number(axes[1].values[j]));
        }
        axisLabels(axes[0].parameter.name, axes[1].parameter.name);
        colourBar();
    }

    void paintBars()
    {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, 1.2);
        const auto& values = m_.grid_.axes()[0].values;
        // With one name the cell number is also the index of the value.
        for (std::size_t k = 0; k < values.size(); ++k) {
            const auto b = m_.cellBox(k);
            const double cx = b.left + b.width / 2;
            if (m_.cells_[k] && m_.cells_[k]->ci) {
                const double lo = m_.barY(m_.cells_[k]->ci->low), hi = m_.barY(m_.cells_[k]->ci->high);
                // A quarter of the marker's side each way: for a 16-pixel marker the caps reach 4
                // pixels from the line and so stay narrower than the marker.
                const double cap = std::min(8.0, b.width / 4);
                cairo_move_to(cr_, cx, lo);
                cairo_line_to(cr_, cx, hi);
                cairo_move_to(cr_, cx - cap, lo);
                cairo_line_to(cr_, cx + cap, lo);
                cairo_move_to(cr_, cx - cap, hi);
                cairo_line_to(cr_, cx + cap, hi);
                cairo_stroke(cr_);
            }
            xTick(cx, number(values[k]));
        }
        // The markers over their intervals' lines, outlined.
        fillCells();
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, 1);
        // The outlines are gathered in one path and stroked once; cells without battles are
        // outlined too.
        for (std::uint64_t k = 0; k < m_.grid_.cellCount(); ++k) {
            const auto b = m_.cellBox(k);
            cairo_rectangle(cr_, b.left - 0.5, b.top - 0.5, b.width + 1, b.height + 1);
        }
        cairo_stroke(cr_);
        // A black triangle pointing down, its tip 4 pixels above the top of the interval, or above
        // the marker where there is no interval. The cells in the set have values, so reading them
        // needs no check.
        for (const std::uint64_t k : m_.bestCells_) {
            const auto b = m_.cellBox(k);
            const double top = m_.cells_[k]->ci ? m_.barY(m_.cells_[k]->ci->high) : b.top;
            const double cx = b.left + b.width / 2;
            cairo_move_to(cr_, cx, top - 4);
            cairo_line_to(cr_, cx - 6, top - 14);
            cairo_line_to(cr_, cx + 6, top - 14);
            cairo_close_path(cr_);
            cairo_fill(cr_);
        }
        if (m_.bestSetTested_)
            text(bestSetWords("marked"), kPlotLeft, HeatMap::kHeight - 18, 0, 11);
        else if (m_.bestCells_.size() > 1)
            text("marked: the " + std::to_string(m_.bestCells_.size()) + " values that tie as best for the defence: " +
                     number(m_.cells_[*m_.best_]->value),
                 kPlotLeft, HeatMap::kHeight - 18, 0, 12);
        else if (m_.best_)
            text("marked: best for the defence, " + m_.grid_.axes()[0].parameter.name + " = " +
                     number(values[*m_.best_]) + ": " + number(m_.cells_[*m_.best_]->value),
                 kPlotLeft, HeatMap::kHeight - 18, 0, 12);
        frame();
        cairo_set_line_width(cr_, 1);
        for (const double t : niceTicks(m_.low_, m_.high_, 6))
            yTick(m_.barY(t), number(t));
        axisLabels(m_.grid_.axes()[0].parameter.name,
                   std::string(quantityWords(m_.quantity_)) + ", 95% intervals" + (m_.low_ > 0 ? " (axis not from 0)" : ""));
    }

    const HeatMap& m_;
    cairo_t* cr_;
};

std::optional<ImageFormat> imageFormatOf(const std::string& path)
{
    // The last dot counts: "run.1.PNG" is a PNG, and a name without a dot, or with another ending,
    // gives no format and leaves the decision to the caller.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::string ext = path.substr(dot + 1);
    // tolower() is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png")
        return ImageFormat::Png;
    if (ext == "svg")
        return ImageFormat::Svg;
    return std::nullopt;
}

HeatMap::HeatMap(const SweepGrid& grid, std::vector<std::optional<Estimate>> cells, Quantity quantity,
                 std::uint64_t battlesPerCell, const std::vector<std::vector<double>>& battleValues)
    : grid_(grid), cells_(std::move(cells)), quantity_(quantity), battlesPerCell_(battlesPerCell)
{
    const auto& axes = grid_.axes();
    if (axes.size() > 2)
        throw HeatMapError("a heat map shows one or two varied names, not " + std::to_string(axes.size()));
    if (cells_.size() != grid_.cellCount())
        throw HeatMapError("a heat map needs a value for each of the " + std::to_string(grid_.cellCount()) + " cells");
    // One name gives the chart; two give the map if together they place a unit, and otherwise the
    // grid.
    layout_ = axes.size() == 1 ? Layout::Bars : grid_.mapUnit() ? Layout::Map : Layout::Grid;
    // A bar chart has no colour bar and takes the width.
    const double right = layout_ == Layout::Bars ? 40 : kPlotRight;
    plot_ = {kPlotLeft, kPlotTop, kWidth - kPlotLeft - right, kHeight - kPlotTop - kPlotBottom};

    // The colour bar spans the values found; the best cell is the defence's.
    bool any = false;
    // highestBound can start at 0 because no quantity is negative.
    double lowest = 0, highest = 0, highestBound = 0;
    // Below 0 a smaller value is better for the defence; otherwise, also for a quantity that
    // favours neither side, the larger one counts as best.
    const int favours = quantityFavoursDefence(quantity_);
    for (std::uint64_t k = 0; k < cells_.size(); ++k) {
        if (!cells_[k])
            continue;
        const double v = cells_[k]->value;
        // A strict comparison, so among equal values the first cell stays best_. `any` is tested
        // first because best_ is still empty at the first value.
        const bool better = !any || (favours < 0 ? v < cells_[*best_]->value : v > cells_[*best_]->value);
        if (better)
            best_ = k;
        lowest = any ? std::min(lowest, v) : v;
        highest = any ? std::max(highest, v) : v;
        highestBound = std::max(highestBound, cells_[k]->ci ? cells_[k]->ci->high : v);
        any = true;
    }
    // A second pass, since the best value is known only after the first. Exact equality is meant:
    // these are ties, not near values. Without battles anywhere no cell passes the first test, and
    // best_ is not read.
    for (std::uint64_t k = 0; k < cells_.size(); ++k)
        if (cells_[k] && cells_[k]->value == cells_[*best_]->value)
            bestCells_.push_back(k);
    // Nothing to span, but the scale still needs a width above 0 to divide by.
    if (!any) {
        low_ = 0;
        high_ = 1;
    } else if (highest > lowest) {
        low_ = lowest;
        high_ = highest;
    } else {
        // One value everywhere: a little range around it, but never beyond
        // what the quantity can be (no quantity is negative, no share above 1).
        const double pad = std::max(std::fabs(lowest), 1.0) * 0.1;
        // A share of 1 everywhere has pad 0.1 and gets 0.9 to 1; a value of 0 gets 0 to 0.1; a
        // value of 50 gets 45 to 55.
        low_ = std::max(lowest - pad, 0.0);
        high_ = isShare(quantity_) ? std::min(highest + pad, 1.0) : highest + pad;
        // barY() and colourBarPoint() divide by high_ - low_, so the range must not be left empty.
        if (!(high_ > low_))
            high_ = low_ + pad;
    }
    if (layout_ == Layout::Bars) {
        // The axis spans the values and their intervals, not 0 to the top,
        // so that values close together (0.9912 and 0.9999) are told apart;
        // never beyond what the quantity can be.
        double lowestBound = highestBound;
        for (const auto& c : cells_)
            if (c)
                lowestBound = std::min(lowestBound, c->ci ? c->ci->low : c->value);
        // A share with intervals from 0.98 to 1 has span 0.02 and pad 0.0016, and its axis runs
        // from 0.9784 to 1. This replaces the range found above, so the markers' colours follow
        // the axis as well.
        const double span = highestBound - lowestBound;
        const double pad = span > 0 ? span * 0.08 : std::max(std::fabs(highestBound), 1.0) * 0.1;
        low_ = std::max(lowestBound - pad, 0.0);
        high_ = isShare(quantity_) ? std::min(highestBound + pad, 1.0) : highestBound + pad;
        if (!any) {
            low_ = 0;
            high_ = 1;
        }
    }

    // Has to follow the range, against which the test measures its intervals. Without the battles
    // of the cells the set stays the exact ties found above.
    if (!battleValues.empty())
        testBestSet(battleValues);

    if (layout_ == Layout::Map) {
        // The name that moves the unit along x may come first or second. xAxis_ and yAxis_ are
        // indices into the axes and into edges_, which keeps the axes' own order.
        xAxis_ = axes[0].parameter.axis == 'x' ? 0 : 1;
        yAxis_ = 1 - xAxis_;
        std::vector<std::vector<double>> sorted;
        for (const auto& a : axes) {
            sorted.push_back(a.values);
            std::sort(sorted.back().begin(), sorted.back().end());
            edges_.push_back(edgesOf(sorted.back()));
        }
        // The first fit supplies the scale that tells how many map units kMinCellPixels is.
        fitMap();
        // An axis whose values lie too close together for cells of a visible
        // size spaces its cells by rank instead; the scale is then fitted
        // again to the cells' new extent, and the cells to the new scale.
        for (int pass = 0; pass < 2; ++pass) {
            bool changed = false;
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                const auto& v = sorted[i];
                const double width = kMinCellPixels / scale_;
                // At 0.5 pixels a unit 12 pixels are 24 units, so five values need 120; if they
                // span only 80, their cells go by rank. A single value keeps the edges it has.
                // Wider cells can enlarge the map and so lower the scale, which is why the width
                // is worked out anew in the second pass.
                if (v.size() > 1 && (v.back() - v.front()) < width * static_cast<double>(v.size())) {
                    edges_[i] = edgesByRank(v, width);
                    changed = true;
                }
            }
            if (!changed)
                break;
            fitMap();
        }
    }
}

// Replaces the best cell and its exact ties by the set a paired test cannot tell apart. Until the
// test has succeeded no member is changed, so an early return leaves the constructor's result
// whole.
void HeatMap::testBestSet(const std::vector<std::vector<double>>& battleValues)
{
    if (battleValues.size() != cells_.size())
        throw HeatMapError("a heat map needs the battles of each of the " + std::to_string(cells_.size()) + " cells");
    // The cells with battles enough for a test, and their battles.
    std::vector<std::uint64_t> tested;
    // Packed without gaps: values[i] holds the battles of cell tested[i]. Indices in the test's
    // result refer to this list and must go through tested to become cell numbers.
    std::vector<std::vector<double>> values;
    for (std::uint64_t k = 0; k < cells_.size(); ++k)
        if (cells_[k] && battleValues[k].size() >= 2) {
            tested.push_back(k);
            values.push_back(battleValues[k]);
        }
    if (tested.empty())
        return;
    // The defence's best: the longest battle for the duration, which
    // favours neither side, as for the best cell.
    const Goal goal = quantityFavoursDefence(quantity_) < 0 ? Goal::Minimize : Goal::Maximize;
    RaceResult result;
    try {
        result = bestAndIndistinguishable(values, goal, kBestSetLevel);
    } catch (const ExperimentDesignError&) {
        return;  // too few battles shared by every cell: the ties stand
    }
    // The test's best takes the place of the cell with the highest or lowest value, so that
    // caption, rings and set agree.
    best_ = tested[result.best];
    bestCells_.clear();
    for (const std::size_t i : result.indistinguishable)
        bestCells_.push_back(tested[i]);
    bestSetTested_ = true;
    // The best is compared with the other tested cells: 5 tested cells make 4 comparisons.
    comparedCells_ = tested.size() - 1;

    // Half the range of the scale: with values from 0.2 to 0.8 an interval wider than 0.3 is too
    // wide.
    const double tooWide = (high_ - low_) / 2;
    const std::vector<double>& best = values[result.best];
    for (const std::size_t i : result.indistinguishable) {
        const std::uint64_t k = tested[i];
        // A zero-width interval to start with, so a best cell without an interval of its own is
        // not hatched. The other cells are judged by the interval of their paired difference from
        // the best, over as many battles as both have.
        Interval ci{cells_[k]->value, cells_[k]->value};
        if (k == *best_)
            ci = cells_[k]->ci.value_or(ci);
        else
            ci = pairedDifferenceInterval95(quantity_, best, values[i], std::min(best.size(), values[i].size()));
        if (ci.high - ci.low > tooWide)
            tooWide_.push_back(k);
    }
}

// Finds the one scale, in pixels a map unit, at which the cells, the radar's range and the units'
// base positions all fit. It reads edges_, so it must run again whenever they change.
void HeatMap::fitMap()
{
    double left = std::min(edges_[xAxis_].front(), -kRadarRange), right = std::max(edges_[xAxis_].back(), kRadarRange);
    double bottom = std::min(edges_[yAxis_].front(), -kRadarRange), top = std::max(edges_[yAxis_].back(), kRadarRange);
    for (const auto& u : kScenarioPositions) {
        const Point3& p = grid_.base().*u.member;
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    // One margin for the four sides, 5% of the longer extent, keeps markers off the frame.
    const double margin = 0.05 * std::max(right - left, top - bottom);
    left -= margin;
    right += margin;
    bottom -= margin;
    top += margin;
    // The tighter direction sets the scale, and the room left in the other is split evenly. An
    // extent of 660 by 660 in a plot of 660 by 330 pixels gets scale 0.5; the plot then shows 1320
    // units across, so 330 are added on the left and 330 on the right.
    scale_ = std::min(plot_.width / (right - left), plot_.height / (top - bottom));
    worldLeft_ = left - (plot_.width / scale_ - (right - left)) / 2;
    worldTop_ = top + (plot_.height / scale_ - (top - bottom)) / 2;
}

// World y grows upwards and picture y downwards, so mapY() and barY() subtract where mapX() adds;
// barY() puts low_ on the plot's bottom and high_ on its top.
double HeatMap::mapX(double x) const { return plot_.left + (x - worldLeft_) * scale_; }
double HeatMap::mapY(double y) const { return plot_.top + (worldTop_ - y) * scale_; }
double HeatMap::barY(double v) const { return plot_.top + plot_.height * (1.0 - (v - low_) / (high_ - low_)); }

// The one place that says where a cell lies; painting, ticks, rings and sample points go through
// it.
HeatMap::Box HeatMap::cellBox(std::uint64_t cell) const
{
    const auto index = grid_.valueIndices(cell);
    const auto& axes = grid_.axes();
    switch (layout_) {
    case Layout::Map: {
        // edges_ is ascending, so the rank picks the cell's lower edge and rank + 1 its upper one.
        // For y the upper edge is the top of the box.
        const std::size_t ix = rankOf(axes[xAxis_].values, index[xAxis_]);
        const std::size_t iy = rankOf(axes[yAxis_].values, index[yAxis_]);
        const double left = mapX(edges_[xAxis_][ix]), right = mapX(edges_[xAxis_][ix + 1]);
        const double top = mapY(edges_[yAxis_][iy + 1]), bottom = mapY(edges_[yAxis_][iy]);
        return {left, top, right - left, bottom - top};
    }
    case Layout::Grid: {
        const double w = plot_.width / static_cast<double>(axes[0].values.size());
        const double h = plot_.height / static_cast<double>(axes[1].values.size());
        // The second name's first value is the bottom row: index 0 in a plot from 60 to 460 with
        // rows of 100 gives a top of 360. Rows and columns follow the order of the values as given
        // and are evenly spaced whatever their distances.
        return {plot_.left + w * static_cast<double>(index[0]),
                plot_.top + plot_.height - h * static_cast<double>(index[1] + 1), w, h};
    }
    case Layout::Bars:
        break;
    }
    // A square marker at the value, in the middle of the value's slot; a
    // cell without battles sits on the axis.
    const double slot = plot_.width / static_cast<double>(axes[0].values.size());
    const double y = cells_[cell] ? barY(cells_[cell]->value) : plot_.top + plot_.height;
    // A 50-pixel slot gets the full 16 pixels, a 20-pixel slot gets 12, so neighbouring markers
    // never touch.
    const double side = std::min(kMarkerPixels, slot * 0.6);
    return {plot_.left + slot * (static_cast<double>(index[0]) + 0.5) - side / 2, y - side / 2, side, side};
}

Rgb HeatMap::colour(double value) const
{
    // Values outside the range take the colour of the nearer end.
    double t = high_ > low_ ? (value - low_) / (high_ - low_) : 0.5;
    t = std::clamp(t, 0.0, 1.0);
    // Nine stops make eight steps: the middle of the range gives 4, which is the fifth stop
    // unmixed. At the top `at` is 8, and the limit of 7 on i with f = 1 gives the last stop
    // without reading past it.
    const double at = t * (std::size(kStops) - 1);
    const auto i = std::min(static_cast<std::size_t>(at), std::size(kStops) - 2);
    const double f = at - static_cast<double>(i);
    auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    return {mix(kStops[i].r, kStops[i + 1].r), mix(kStops[i].g, kStops[i + 1].g), mix(kStops[i].b, kStops[i + 1].b)};
}

// A point that shows the cell's own colour: rings and hatching leave the middle free, while in the
// chart of one name a cell's neighbours do not reach its marker.
PicturePoint HeatMap::samplePoint(std::uint64_t cell) const
{
    const Box b = cellBox(cell);
    if (layout_ == Layout::Bars)  // beside the interval's line through the marker
        return {b.left + b.width / 4, b.top + b.height / 2};
    return {b.left + b.width / 2, b.top + b.height / 2};
}

std::optional<PicturePoint> HeatMap::colourBarPoint(double value) const
{
    if (layout_ == Layout::Bars)
        return std::nullopt;
    const double t = std::clamp((value - low_) / (high_ - low_), 0.0, 1.0);
    const double y = plot_.top + plot_.height * (1.0 - t);
    // Kept half a pixel inside the bar, so that the two ends of the range still fall on a coloured
    // strip and not on the bar's outline.
    return PicturePoint{kWidth - kBarLeftFromRight + kBarWidth / 2,
                        std::clamp(y, plot_.top + 0.5, plot_.top + plot_.height - 0.5)};
}

std::string HeatMap::render(ImageFormat format) const
{
    // The painter lives for one drawing and sees the map as const, so rendering changes nothing
    // and can be repeated in either format.
    return renderPicture(format, kWidth, kHeight, [this](cairo_t* cr) { HeatMapPainter(*this, cr).paint(); });
}
