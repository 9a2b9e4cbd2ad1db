/*
 * Draws the differences between paired scenarios as a chart: one row per quantity, with a square
 * at the difference and a bar over its interval. The two constructors turn a tally into rows,
 * fixing each row's scale, height on the page and verdict, so that drawing computes no statistics.
 * The point and colour methods then map a row to pixels and to a colour, and the painter draws
 * through them. An empty list of group captions marks the two-scenario picture, and the painter
 * picks its titles, headings and legend by it.
 */
#include "experiments/ForestPlot.h"

#include "experiments/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Where the parts of the picture go, in pixels: the names on the left, the
// scales in the middle, the figures on the right.
constexpr double kPlotLeft = 250, kPlotRight = 650, kTop = 80, kBottom = 70;
// Channels run from 0 to 255; setColour scales them to Cairo's 0 to 1.
constexpr Rgb kDefence{33, 102, 172}, kRaid{178, 24, 43}, kNeither{0, 0, 0}, kUndecided{140, 140, 140};

// Shares get four decimals, the mean duration one and other quantities three. The sign is written
// for positive values too: a share difference of 0.0123 reads "+0.0123".
std::string signedFigure(Quantity q, double v)
{
    char text[64];
    const char* format = isShare(q) ? "%+.4f" : q == Quantity::MeanDuration ? "%+.1f" : "%+.3f";
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The reach of a difference and its interval from 0, with a little room
// beyond the farthest bound; a row with nothing to show still gets a scale.
double halfRangeOf(Quantity q, const PairedDifference& d)
{
    // A difference of 0.2 with the interval [-0.1, 0.5] reaches 0.5, so the scale runs to 0.575 on
    // either side of 0.
    double reach = std::fabs(d.difference);
    if (d.ci)
        reach = std::max({reach, std::fabs(d.ci->low), std::fabs(d.ci->high)});
    // The scale must not be 0, because point() divides by it.
    double half = reach > 0 ? reach * 1.15 : 1.0;
    // Two shares differ by at most 1, so the extra room stops there: a reach of 0.9 would give
    // 1.035 and is cut to 1.
    if (isShare(q))
        half = std::min(half, 1.0);
    return half;
}

// Three or more scenarios: each comparison's group of rows, under a caption
// of its own, and the rows closer together than the two-scenario picture's.
constexpr double kGroupHeading = 30, kRowPitch = 46, kFileLinePitch = 16;

}  // namespace

// Two scenarios: every row belongs to group 0 and groupCaptions_ stays empty. Heights are set in a
// second pass, because the spacing depends on how many quantities turned out to have a difference.
ForestPlot::ForestPlot(const PairedTally& tally, std::string nameA, std::string nameB)
    : battles_(tally.battles()), nameA_(std::move(nameA)), nameB_(std::move(nameB))
{
    for (const Quantity q : kQuantities) {
        // A quantity without a difference gets no row, and row() throws if it is asked for later.
        const auto d = tally.difference(q);
        if (!d)
            continue;
        rows_.push_back({q, *d, halfRangeOf(q, *d), 0, d->differs()});
    }
    top_ = kTop;
    // The maximum with 1 avoids a division by zero when there are no rows. Each row sits in the
    // middle of an equal band: with four rows, at 0.5, 1.5, 2.5 and 3.5 band heights below kTop.
    const double height = (kHeight - kTop - kBottom) / static_cast<double>(std::max<std::size_t>(rows_.size(), 1));
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].y = kTop + height * (static_cast<double>(i) + 0.5);
}

// Three or more scenarios: one group of rows per compared pair, in the order of tally.pairs().
ForestPlot::ForestPlot(const ManyWayTally& tally, std::vector<std::string> labels, std::vector<std::string> files)
    : battles_(tally.battles()), labels_(std::move(labels)), files_(std::move(files))
{
    const auto& pairs = tally.pairs();
    if (pairs.size() > kMaxGroups)
        throw HeatMapError("a chart shows at most " + std::to_string(kMaxGroups) + " comparisons, not " +
                           std::to_string(pairs.size()));
    // Checked on the members, since the parameters have been moved from, and before the pairs'
    // scenario numbers are used as indices into labels_.
    if (labels_.size() != tally.scenarios() || files_.size() != tally.scenarios())
        throw HeatMapError("a chart needs a label and a file name for each of the " +
                           std::to_string(tally.scenarios()) + " scenarios");
    // The second scenario of a pair comes first in the caption: the pair (0, 2) of the labels A,
    // B, C reads "C - A".
    for (std::size_t c = 0; c < pairs.size(); ++c)
        groupCaptions_.push_back(labels_[pairs[c].second] + " - " + labels_[pairs[c].first]);
    // The tally answers by quantity, with one entry per pair, while the rows go by pair;
    // collecting the answers first lets the loop below turn the order round.
    std::vector<std::vector<CorrectedDifference>> byQuantity;
    for (const Quantity q : kQuantities)
        byQuantity.push_back(tally.differences(q));
    std::size_t rowsPerGroup = 0;
    for (std::size_t c = 0; c < pairs.size(); ++c)
        for (std::size_t i = 0; i < std::size(kQuantities); ++i) {
            // The quantity is left out of every group alike, so the groups have equally many rows
            // and counting those of the first is enough.
            if (byQuantity[i].empty())
                continue;
            const CorrectedDifference& d = byQuantity[i][c];
            // The verdict comes from the corrected difference, while the interval drawn is the
            // unadjusted one inside it; a row can therefore be grey although its interval misses
            // 0.
            rows_.push_back({kQuantities[i], d.difference, halfRangeOf(kQuantities[i], d.difference), c, d.differs()});
            rowsPerGroup += c == 0;
        }
    // One scale per quantity, wide enough for the quantity in every group.
    for (Row& r : rows_)
        for (const Row& other : rows_)
            if (other.quantity == r.quantity)
                r.halfRange = std::max(r.halfRange, other.halfRange);
    // Leaves room for the title and one line per file: three files give 50 + 48 + 20 = 118.
    top_ = 50 + kFileLinePitch * static_cast<double>(files_.size()) + 20;
    const double groupHeight = kGroupHeading + kRowPitch * static_cast<double>(rowsPerGroup);
    std::size_t inGroup = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Restarts at 0 when the group changes, which relies on the rows having been added group
        // by group.
        inGroup = i > 0 && rows_[i].group == rows_[i - 1].group ? inGroup + 1 : 0;
        // With top_ at 118, the first row of the first group lies at 118 + 30 + 23 = 171.
        // groupHeading works back from this position, so the two must change together.
        rows_[i].y = top_ + groupHeight * static_cast<double>(rows_[i].group) + kGroupHeading +
                     kRowPitch * (static_cast<double>(inGroup) + 0.5);
    }
    // The picture grows with the number of groups; kBottom holds the note and the legend, which
    // are placed from the lower edge.
    height_ = top_ + groupHeight * static_cast<double>(pairs.size()) + kBottom;
}

// Throws for a missing row, so callers may use the returned reference unchecked. It refers into
// rows_ and lives no longer than the plot.
const ForestPlot::Row& ForestPlot::row(std::size_t group, Quantity q) const
{
    for (const Row& r : rows_)
        if (r.group == group && r.quantity == q)
            return r;
    throw HeatMapError(std::string("the comparison has no difference of ") + quantityName(q));
}

// Group 0 can answer for the others because the constructor gave a quantity the same scale in
// every group.
double ForestPlot::halfRange(Quantity q) const { return row(0, q).halfRange; }

PicturePoint ForestPlot::point(std::size_t group, Quantity q, double value) const
{
    const Row& r = row(group, q);
    // 0 lies at 450. On a scale of 0.4, a value of 0.1 is a quarter of the way to the right end:
    // 450 + 0.25 * 200 = 500. Values beyond the scale are not held back at its ends.
    const double centre = (kPlotLeft + kPlotRight) / 2;
    return {centre + value / r.halfRange * (kPlotRight - kPlotLeft) / 2, r.y};
}

Rgb ForestPlot::colour(std::size_t group, Quantity q) const
{
    const Row& r = row(group, q);
    if (!r.differs)
        return kUndecided;
    const int favours = quantityFavoursDefence(q);
    if (favours == 0)
        return kNeither;
    // Equal signs mean the defence gains: more of what favours it, or less of what does not. Thus
    // a negative difference in a quantity with negative favours is false == false, which gives the
    // defence's colour.
    return (r.difference.difference > 0) == (favours > 0) ? kDefence : kRaid;
}

// Draws a ForestPlot on a Cairo context.
class ForestPlotPainter {
public:
    // Borrows both the plot and the context, which must outlive the painter; render() builds one
    // for a single paint().
    ForestPlotPainter(const ForestPlot& plot, cairo_t* cr) : p_(plot), cr_(cr) {}

    void paint()
    {
        // The background goes first, as it covers the whole surface.
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        if (p_.groupCaptions_.empty()) {
            drawText(cr_, "B - A on " + std::to_string(p_.battles_) + " paired battles, 95% intervals",
                     ForestPlot::kWidth / 2, 25, 0.5, 16);
            drawText(cr_, "A: " + p_.nameA_ + "    B: " + p_.nameB_, ForestPlot::kWidth / 2, 50, 0.5, 12);
        } else {
            drawText(cr_, "differences on " + std::to_string(p_.battles_) +
                              " paired battles, unadjusted 95% intervals; coloured where Holm-adjusted p <= 0.05",
                     ForestPlot::kWidth / 2, 25, 0.5, 15);
            for (std::size_t i = 0; i < p_.files_.size(); ++i)
                drawText(cr_, p_.labels_[i] + ": " + p_.files_[i], kPlotLeft - 20,
                         50 + kFileLinePitch * static_cast<double>(i), 0, 12);
        }
        // Drawn before the rows, so that their bars and squares lie over the dashes.
        zeroLine();
        for (std::size_t i = 0; i < p_.rows_.size(); ++i) {
            if (!p_.groupCaptions_.empty() && (i == 0 || p_.rows_[i].group != p_.rows_[i - 1].group))
                groupHeading(p_.rows_[i]);
            paintRow(p_.rows_[i]);
        }
        cairo_set_source_rgb(cr_, 0, 0, 0);
        const bool many = !p_.groupCaptions_.empty();
        drawText(cr_,
                 many ? "each quantity has its own scale, the same in every group, 0 in the middle"
                      : "each row has its own scale, 0 in the middle; an interval that crosses 0 cannot tell A from B",
                 ForestPlot::kWidth / 2, p_.height_ - 42, 0.5, 12);
        legend();
    }

private:
    void setColour(Rgb c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

    void zeroLine()
    {
        const double x = (kPlotLeft + kPlotRight) / 2;
        cairo_set_source_rgb(cr_, 0.35, 0.35, 0.35);
        cairo_set_line_width(cr_, 1);
        const double dash[] = {4, 3};
        cairo_set_dash(cr_, dash, 2, 0);
        // The half pixel centres the line, one unit wide, on a pixel column; on the boundary at
        // 450 it would be smeared over two.
        cairo_move_to(cr_, x + 0.5, p_.top_ - 8);
        cairo_line_to(cr_, x + 0.5, p_.height_ - kBottom + 4);
        cairo_stroke(cr_);
        // The dash pattern stays in the context until changed; without this reset the axes and
        // interval bars would be dashed too.
        cairo_set_dash(cr_, nullptr, 0, 0);
        drawText(cr_, "0", x, p_.top_ - 16, 0.5, 11);
    }

    // The caption of a comparison's group over its first row, and a rule
    // that parts it from the group above.
    void groupHeading(const ForestPlot::Row& first)
    {
        // Goes from the middle of the group's first row up to the middle of its heading band: 171
        // - 23 - 15 = 133, between 118 and 148.
        const double y = first.y - kRowPitch / 2 - kGroupHeading / 2;
        cairo_set_source_rgb(cr_, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr_, 1);
        cairo_move_to(cr_, 20, y - kGroupHeading / 2 + 0.5);
        cairo_line_to(cr_, ForestPlot::kWidth - 20, y - kGroupHeading / 2 + 0.5);
        cairo_stroke(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, p_.groupCaptions_[first.group], 20, y + 2, 0, 14);
    }

    void paintRow(const ForestPlot::Row& row)
    {
        const Quantity q = row.quantity;
        const double y = row.y;
        // The row's own scale: a thin axis with its two ends labelled.
        cairo_set_source_rgb(cr_, 0.8, 0.8, 0.8);
        cairo_set_line_width(cr_, 1);
        cairo_move_to(cr_, kPlotLeft, y + 14.5);
        cairo_line_to(cr_, kPlotRight, y + 14.5);
        cairo_stroke(cr_);
        cairo_set_source_rgb(cr_, 0.45, 0.45, 0.45);
        drawText(cr_, signedFigure(q, -row.halfRange), kPlotLeft, y + 24, 0.5, 10);
        drawText(cr_, signedFigure(q, row.halfRange), kPlotRight, y + 24, 0.5, 10);

        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, quantityName(q), kPlotLeft - 20, y, 1, 13);
        const PairedDifference& d = row.difference;
        std::string figures = signedFigure(q, d.difference);
        if (d.ci)
            figures += " [" + signedFigure(q, d.ci->low) + ", " + signedFigure(q, d.ci->high) + "]";
        drawText(cr_, figures, kPlotRight + 20, y, 0, 12);

        setColour(p_.colour(row.group, q));
        cairo_set_line_width(cr_, 2.5);
        if (d.ci) {
            // halfRangeOf took both bounds into the scale, so the bar ends within the axis.
            const double low = p_.point(row.group, q, d.ci->low).x, high = p_.point(row.group, q, d.ci->high).x;
            cairo_move_to(cr_, low, y);
            cairo_line_to(cr_, high, y);
            // The end caps join the bar's path as separate pieces, and the one stroke below draws
            // them together.
            for (const double x : {low, high}) {
                cairo_move_to(cr_, x, y - 6);
                cairo_line_to(cr_, x, y + 6);
            }
            cairo_stroke(cr_);
        }
        // The square marks the difference itself and is drawn even when there is no interval.
        const double x = p_.point(row.group, q, d.difference).x;
        cairo_rectangle(cr_, x - 6, y - 6, 12, 12);
        cairo_fill(cr_);
    }

    void legend()
    {
        const double y = p_.height_ - 20;
        const bool many = !p_.groupCaptions_.empty();
        // Three or more scenarios: X stands for the first of a group's "X - Y".
        double x = ForestPlot::kWidth / 2 - (many ? 400 : 330);
        for (const auto& [c, words] : {std::pair{kDefence, many ? "X better for the defence in X - Y" : "B better for the defence"},
                                       std::pair{kRaid, many ? "X better for the raid" : "B better for the raid"},
                                       std::pair{kNeither, "differs (duration)"},
                                       std::pair{kUndecided, "cannot tell"}}) {
            setColour(c);
            cairo_rectangle(cr_, x, y - 6, 12, 12);
            cairo_fill(cr_);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            drawText(cr_, words, x + 18, y, 0, 12);
            if (many) {
                cairo_text_extents_t extents;
                // The size must be set before measuring and match the one passed to drawText, or
                // the entries would be spaced for a different text width.
                cairo_set_font_size(cr_, 12);
                cairo_text_extents(cr_, words, &extents);
                // Moves past the 18 pixels from the square to its words, the words as measured,
                // and a gap of 30. The shorter two-scenario texts use a fixed step instead.
                x += 18 + extents.x_advance + 30;
            } else {
                x += 175;
            }
        }
    }

    const ForestPlot& p_;
    cairo_t* cr_;
};

std::string ForestPlot::render(ImageFormat format) const
{
    // The same drawing serves each image format; only the surface behind the context differs.
    return renderPicture(format, kWidth, height_, [this](cairo_t* cr) { ForestPlotPainter(*this, cr).paint(); });
}
