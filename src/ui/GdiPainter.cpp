#include "ui/GdiPainter.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

GdiPainter::GdiPainter(QPainter& painter) : painter_(painter), pen_(0, 0, 0), brush_(255, 255, 255)
{
    painter_.setRenderHint(QPainter::Antialiasing, false);
    applyPen();
    applyBrush();
}

QColor GdiPainter::selectPen(QColor colour)
{
    const QColor previous = pen_;
    pen_ = colour;
    applyPen();
    return previous;
}

QColor GdiPainter::selectBrush(QColor colour)
{
    const QColor previous = brush_;
    brush_ = colour;
    applyBrush();
    return previous;
}

void GdiPainter::applyPen()
{
    // A cosmetic pen of one pixel, for the outlines of the shapes.
    QPen pen(pen_, 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter_.setPen(pen);
}

void GdiPainter::applyBrush() { painter_.setBrush(QBrush(brush_, Qt::SolidPattern)); }

QRect GdiPainter::outlineRect(int left, int top, int right, int bottom)
{
    const int l = std::min(left, right);
    const int r = std::max(left, right);
    const int t = std::min(top, bottom);
    const int b = std::max(top, bottom);
    // An aliased outline of QRect(x, y, w, h) covers x..x+w and y..y+h.
    return QRect(l, t, r - l - 1, b - t - 1);
}

void GdiPainter::fillRect(int left, int top, int right, int bottom, QColor colour)
{
    if (right <= left || bottom <= top)
        return;
    painter_.fillRect(QRect(left, top, right - left, bottom - top), colour);
}

void GdiPainter::rectangle(int left, int top, int right, int bottom)
{
    const QRect box = outlineRect(left, top, right, bottom);
    if (box.width() < 0 || box.height() < 0)
        return;
    painter_.fillRect(QRect(box.left(), box.top(), box.width() + 1, box.height() + 1), brush_);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(box);
    applyBrush();
}

void GdiPainter::ellipse(int left, int top, int right, int bottom)
{
    const QRect box = outlineRect(left, top, right, bottom);
    if (box.width() < 0 || box.height() < 0)
        return;
    painter_.drawEllipse(box);
}

void GdiPainter::arcAngles(const QRect& box, int x1, int y1, int x2, int y2, int& start16, int& span16)
{
    // The radials start at the centre of the box. Qt measures an angle on an
    // ellipse as the parameter of the point (cx + rx cos t, cy - ry sin t),
    // the device context as the direction of the radial: convert.
    const double cx = box.left() + (box.width() + 1) / 2.0;
    const double cy = box.top() + (box.height() + 1) / 2.0;
    const double rx = std::max(1.0, (box.width() + 1) / 2.0);
    const double ry = std::max(1.0, (box.height() + 1) / 2.0);
    auto parameterAngle = [&](int x, int y) {
        const double dx = x - cx;
        const double dyUp = cy - y;
        return std::atan2(rx * dyUp, ry * dx) * kDegreesPerRadian;
    };
    const double a1 = parameterAngle(x1, y1);
    const double a2 = parameterAngle(x2, y2);
    double span = a2 - a1;
    while (span <= 0.0)
        span += 360.0;
    while (span > 360.0)
        span -= 360.0;
    start16 = static_cast<int>(std::lround(a1 * 16.0));
    span16 = static_cast<int>(std::lround(span * 16.0));
    // Two radials in one direction make the whole ellipse.
    if (span16 == 0)
        span16 = 360 * 16;
}

void GdiPainter::pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    const QRect box = outlineRect(left, top, right, bottom);
    if (box.width() < 0 || box.height() < 0)
        return;
    int start16 = 0, span16 = 0;
    arcAngles(box, x1, y1, x2, y2, start16, span16);
    painter_.drawPie(box, start16, span16);
}

void GdiPainter::arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    const QRect box = outlineRect(left, top, right, bottom);
    if (box.width() < 0 || box.height() < 0)
        return;
    int start16 = 0, span16 = 0;
    arcAngles(box, x1, y1, x2, y2, start16, span16);
    painter_.drawArc(box, start16, span16);
}

void GdiPainter::moveTo(int x, int y) { current_ = QPoint(x, y); }

void GdiPainter::lineTo(int x, int y)
{
    const QPoint from = current_;
    current_ = QPoint(x, y);
    const int dx = x - from.x();
    const int dy = y - from.y();
    if (dx == 0 && dy == 0)
        return;
    // From the start pixel up to, but not including, the end pixel, whichever
    // way the line runs.
    if (dy == 0) {
        const int left = dx > 0 ? from.x() : x + 1;
        painter_.fillRect(QRect(left, y, std::abs(dx), 1), pen_);
        return;
    }
    if (dx == 0) {
        const int top = dy > 0 ? from.y() : y + 1;
        painter_.fillRect(QRect(x, top, 1, std::abs(dy)), pen_);
        return;
    }
    // Any other direction: Bresenham's walk from the start.
    const int stepX = dx > 0 ? 1 : -1;
    const int stepY = dy > 0 ? 1 : -1;
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    QPolygon points;
    points.reserve(std::max(ax, ay));
    int px = from.x();
    int py = from.y();
    int error = ax - ay;
    while (px != x || py != y) {
        points.append(QPoint(px, py));
        const int e2 = 2 * error;
        if (e2 > -ay) {
            error -= ay;
            px += stepX;
        }
        if (e2 < ax) {
            error += ax;
            py += stepY;
        }
    }
    const QPen saved = painter_.pen();
    painter_.setPen(QPen(pen_, 0));
    painter_.drawPoints(points);
    painter_.setPen(saved);
}

void GdiPainter::setPixel(int x, int y, QColor colour) { painter_.fillRect(QRect(x, y, 1, 1), colour); }
