#include "experiments/ForestPlot.h"

#include "experiments/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Where the parts of the picture go, in pixels: the names on the left, the
// scales in the middle, the figures on the right.
constexpr double kPlotLeft = 250, kPlotRight = 650, kTop = 80, kBottom = 70;
constexpr Rgb kDefence{33, 102, 172}, kRaid{178, 24, 43}, kNeither{0, 0, 0}, kUndecided{140, 140, 140};

std::string signedFigure(Quantity q, double v)
{
    char text[64];
    const char* format = isShare(q) ? "%+.4f" : q == Quantity::MeanDuration ? "%+.1f" : "%+.3f";
    std::snprintf(text, sizeof text, format, v);
    return text;
}

}  // namespace

ForestPlot::ForestPlot(const PairedTally& tally, std::string nameA, std::string nameB)
    : battles_(tally.battles()), nameA_(std::move(nameA)), nameB_(std::move(nameB))
{
    for (const Quantity q : kQuantities) {
        const auto d = tally.difference(q);
        if (!d)
            continue;
        double reach = std::fabs(d->difference);
        if (d->ci)
            reach = std::max({reach, std::fabs(d->ci->low), std::fabs(d->ci->high)});
        // A little room beyond the farthest bound; a row with nothing to
        // show still gets a scale.
        double half = reach > 0 ? reach * 1.15 : 1.0;
        if (isShare(q))
            half = std::min(half, 1.0);
        rows_.push_back({q, *d, half});
    }
}

std::size_t ForestPlot::rowIndex(Quantity q) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].quantity == q)
            return i;
    throw HeatMapError(std::string("the comparison has no difference of ") + quantityName(q));
}

const ForestPlot::Row& ForestPlot::row(Quantity q) const { return rows_[rowIndex(q)]; }

double ForestPlot::halfRange(Quantity q) const { return row(q).halfRange; }

PicturePoint ForestPlot::point(Quantity q, double value) const
{
    const std::size_t i = rowIndex(q);
    const double height = (kHeight - kTop - kBottom) / static_cast<double>(std::max<std::size_t>(rows_.size(), 1));
    const double centre = (kPlotLeft + kPlotRight) / 2;
    return {centre + value / rows_[i].halfRange * (kPlotRight - kPlotLeft) / 2,
            kTop + height * (static_cast<double>(i) + 0.5)};
}

Rgb ForestPlot::colour(Quantity q) const
{
    const PairedDifference& d = row(q).difference;
    if (!d.differs())
        return kUndecided;
    const int favours = quantityFavoursDefence(q);
    if (favours == 0)
        return kNeither;
    return (d.difference > 0) == (favours > 0) ? kDefence : kRaid;
}

// Draws a ForestPlot on a Cairo context.
class ForestPlotPainter {
public:
    ForestPlotPainter(const ForestPlot& plot, cairo_t* cr) : p_(plot), cr_(cr) {}

    void paint()
    {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, "B - A on " + std::to_string(p_.battles_) + " paired battles, 95% intervals",
                 ForestPlot::kWidth / 2, 25, 0.5, 16);
        drawText(cr_, "A: " + p_.nameA_ + "    B: " + p_.nameB_, ForestPlot::kWidth / 2, 50, 0.5, 12);
        zeroLine();
        for (const auto& row : p_.rows_)
            paintRow(row);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, "each row has its own scale, 0 in the middle; an interval that crosses 0 cannot tell A from B",
                 ForestPlot::kWidth / 2, ForestPlot::kHeight - 42, 0.5, 12);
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
        cairo_move_to(cr_, x + 0.5, kTop - 8);
        cairo_line_to(cr_, x + 0.5, ForestPlot::kHeight - kBottom + 4);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
        drawText(cr_, "0", x, kTop - 16, 0.5, 11);
    }

    void paintRow(const ForestPlot::Row& row)
    {
        const Quantity q = row.quantity;
        const PicturePoint centre = p_.point(q, 0.0);
        const double y = centre.y;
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

        setColour(p_.colour(q));
        cairo_set_line_width(cr_, 2.5);
        if (d.ci) {
            const double low = p_.point(q, d.ci->low).x, high = p_.point(q, d.ci->high).x;
            cairo_move_to(cr_, low, y);
            cairo_line_to(cr_, high, y);
            for (const double x : {low, high}) {
                cairo_move_to(cr_, x, y - 6);
                cairo_line_to(cr_, x, y + 6);
            }
            cairo_stroke(cr_);
        }
        const double x = p_.point(q, d.difference).x;
        cairo_rectangle(cr_, x - 6, y - 6, 12, 12);
        cairo_fill(cr_);
    }

    void legend()
    {
        const double y = ForestPlot::kHeight - 20;
        double x = ForestPlot::kWidth / 2 - 330;
        for (const auto& [c, words] : {std::pair{kDefence, "B better for the defence"},
                                       std::pair{kRaid, "B better for the raid"},
                                       std::pair{kNeither, "differs (duration)"},
                                       std::pair{kUndecided, "cannot tell"}}) {
            setColour(c);
            cairo_rectangle(cr_, x, y - 6, 12, 12);
            cairo_fill(cr_);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            drawText(cr_, words, x + 18, y, 0, 12);
            x += 175;
        }
    }

    const ForestPlot& p_;
    cairo_t* cr_;
};

std::string ForestPlot::render(ImageFormat format) const
{
    return renderPicture(format, kWidth, kHeight, [this](cairo_t* cr) { ForestPlotPainter(*this, cr).paint(); });
}
