/*
 * Draws a horizontal bar chart with Cairo. The constructor checks the bars and fixes one scale
 * from the largest value, upper interval end or noise level. point() turns a value into pixels on
 * that scale, and the grid, bars, whiskers and noise marks all go through it, which keeps them
 * aligned. render() passes the painting to renderPicture() as a callback.
 */
#include "experiments/TornadoChart.h"

#include "experiments/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Where the parts of the picture go, in pixels: the names on the left, the
// bars in the middle, the figures on the right.
constexpr double kPlotLeft = 330, kPlotRight = 760, kTop = 70, kBottom = 70, kRowHeight = 22;
constexpr Rgb kBarColour{33, 102, 172};

std::string figure(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// A round step (1, 2 or 5 times a power of ten) that cuts `end` into at
// most six parts.
double tickStep(double end)
{
    // `end` must be above 0 for the logarithm, which the constructor ensures. For 108, 108 / 6 =
    // 18 gives a magnitude of 10; a step of 10 would make 10.8 parts, so 20 is taken, with 5.4.
    const double magnitude = std::pow(10.0, std::floor(std::log10(end / 6)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (end / (m * magnitude) <= 6)
            return m * magnitude;
    return 10 * magnitude;
}

}  // namespace

TornadoChart::TornadoChart(std::vector<Bar> bars, std::string title, std::string axis)
    : bars_(std::move(bars)), title_(std::move(title)), axis_(std::move(axis))
{
    if (bars_.empty())
        throw HeatMapError("a tornado chart needs at least one factor");
    double reach = 0.0;
    for (const Bar& b : bars_) {
        if (!std::isfinite(b.value) || (b.interval && !(std::isfinite(b.interval->low) && std::isfinite(b.interval->high))))
            throw HeatMapError("factor " + b.name + ": its effect is not a number");
        reach = std::max(reach, b.value);
        if (b.interval)
            reach = std::max(reach, b.interval->high);
        // A noise level that is not finite is passed over, not refused; bar() and legend() skip it
        // by the same test.
        if (b.noise && std::isfinite(*b.noise))
            reach = std::max(reach, *b.noise);
    }
    // A little room beyond the longest whisker; nothing to show still gets a
    // scale.
    scaleEnd_ = reach > 0 ? reach * 1.08 : 1.0;
}

// Ten bars give 70 + 70 + 220 = 360 pixels.
double TornadoChart::height() const { return kTop + kBottom + kRowHeight * static_cast<double>(bars_.size()); }

PicturePoint TornadoChart::point(std::size_t bar, double value) const
{
    // Clamping keeps everything inside the plot: an interval that starts below 0 is drawn from the
    // axis. On a scale to 108, the value 54 lies at 330 + 0.5 * 430 = 545.
    return {kPlotLeft + std::clamp(value, 0.0, scaleEnd_) / scaleEnd_ * (kPlotRight - kPlotLeft),
            kTop + kRowHeight * (static_cast<double>(bar) + 0.5)};
}

// Draws a TornadoChart on a Cairo context.
class TornadoPainter {
public:
    TornadoPainter(const TornadoChart& chart, cairo_t* cr) : c_(chart), cr_(cr) {}

    void paint()
    {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, c_.title_, TornadoChart::kWidth / 2, 25, 0.5, 15);
        // The grid comes before the bars, so that they cover its lines.
        scale();
        for (std::size_t i = 0; i < c_.bars_.size(); ++i)
            bar(i);
        legend();
    }

private:
    void scale()
    {
        const double bottom = c_.height() - kBottom;
        cairo_set_line_width(cr_, 1);
        const double step = tickStep(c_.scaleEnd_);
        // Multiplying instead of adding up the step keeps rounding from building, and the small
        // allowance saves a tick that falls on the very end, such as 5 * 0.2 on a scale to 1.
        for (int t = 0; t * step <= c_.scaleEnd_ * (1 + 1e-9); ++t) {
            const double v = t * step;
            // A line one pixel wide has to be centred on a half pixel to fill one column instead
            // of blurring over two.
            const double x = std::round(c_.point(0, v).x) + 0.5;
            cairo_set_source_rgb(cr_, 0.88, 0.88, 0.88);
            cairo_move_to(cr_, x, kTop - 6);
            cairo_line_to(cr_, x, bottom);
            cairo_stroke(cr_);
            cairo_set_source_rgb(cr_, 0.3, 0.3, 0.3);
            drawText(cr_, figure(v), x, bottom + 12, 0.5, 11);
        }
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, c_.axis_, (kPlotLeft + kPlotRight) / 2, bottom + 32, 0.5, 12);
    }

    void bar(std::size_t i)
    {
        const TornadoChart::Bar& b = c_.bars_[i];
        const PicturePoint start = c_.point(i, 0.0), end = c_.point(i, b.value);
        const double y = start.y;
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, b.name, kPlotLeft - 12, y - 1, 1, 12);
        cairo_set_source_rgb(cr_, 0.45, 0.45, 0.45);
        drawText(cr_, b.range, kPlotLeft - 12, y + 9, 1, 8);

        cairo_set_source_rgb(cr_, kBarColour.r / 255.0, kBarColour.g / 255.0, kBarColour.b / 255.0);
        // A value of 0 gives a bar without width; its name and figure are still drawn.
        cairo_rectangle(cr_, start.x, y - 7, end.x - start.x, 14);
        cairo_fill(cr_);

        std::string figures = figure(b.value);
        if (b.interval) {
            // The whisker is clamped to the plot, but the figures beside it print the interval's
            // true ends.
            const double low = c_.point(i, b.interval->low).x, high = c_.point(i, b.interval->high).x;
            cairo_set_source_rgb(cr_, 0, 0, 0);
            cairo_set_line_width(cr_, 1.5);
            cairo_move_to(cr_, low, y);
            cairo_line_to(cr_, high, y);
            // The end caps join the same path, so one stroke draws all three lines.
            for (const double x : {low, high}) {
                cairo_move_to(cr_, x, y - 5);
                cairo_line_to(cr_, x, y + 5);
            }
            cairo_stroke(cr_);
            figures += " [" + figure(b.interval->low) + ", " + figure(b.interval->high) + "]";
        }
        // Drawn over the bar and 18 pixels high against the bar's 14, so the mark stands out even
        // inside a long bar.
        if (b.noise && std::isfinite(*b.noise)) {
            const double x = c_.point(i, *b.noise).x;
            cairo_set_source_rgb(cr_, 0.55, 0.55, 0.55);
            cairo_set_line_width(cr_, 3);
            cairo_move_to(cr_, x, y - 9);
            cairo_line_to(cr_, x, y + 9);
            cairo_stroke(cr_);
        }
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, figures, kPlotRight + 14, y, 0, 11);
    }

    void legend()
    {
        // This is 24 pixels below the axis title, which scale() puts 38 above the lower edge.
        const double y = c_.height() - 14;
        double x = TornadoChart::kWidth / 2 - 300;
        cairo_set_source_rgb(cr_, kBarColour.r / 255.0, kBarColour.g / 255.0, kBarColour.b / 255.0);
        cairo_rectangle(cr_, x, y - 6, 24, 12);
        cairo_fill(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        drawText(cr_, "effect, with its 95% interval", x + 30, y, 0, 11);
        // The grey mark is explained only when at least one bar shows it.
        bool anyNoise = false;
        for (const auto& b : c_.bars_)
            anyNoise = anyNoise || (b.noise && std::isfinite(*b.noise));
        if (anyNoise) {
            x += 290;
            cairo_set_source_rgb(cr_, 0.55, 0.55, 0.55);
            cairo_set_line_width(cr_, 3);
            cairo_move_to(cr_, x + 12, y - 8);
            cairo_line_to(cr_, x + 12, y + 8);
            cairo_stroke(cr_);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            drawText(cr_, "what the battles' noise alone would give", x + 24, y, 0, 11);
        }
    }

    // Both are borrowed, so a painter must not outlive the callback that makes it.
    const TornadoChart& c_;
    cairo_t* cr_;
};

std::string TornadoChart::render(ImageFormat format) const
{
    return renderPicture(format, kWidth, height(), [this](cairo_t* cr) { TornadoPainter(*this, cr).paint(); });
}
