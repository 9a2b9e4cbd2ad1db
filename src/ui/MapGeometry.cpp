#include "ui/MapGeometry.h"

#include "ui/GdiPainter.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

thread_local int g_mapLeftMargin = 12;
thread_local int g_mapTopMargin = 12;
thread_local int g_mapRightMargin = 90;
thread_local int g_mapBottomMargin = 122;
thread_local int g_mapHalfWidth = 500;
thread_local int g_mapHalfHeight = 420;

thread_local int g_dialogClientWidth = 0;
thread_local int g_dialogClientHeight = 0;

thread_local int g_mapPixelScale = 1;

MapGeometryValues currentMapGeometry()
{
    return {g_mapLeftMargin,  g_mapTopMargin,       g_mapRightMargin,      g_mapBottomMargin, g_mapHalfWidth,
            g_mapHalfHeight,  g_dialogClientWidth,  g_dialogClientHeight,  g_mapPixelScale};
}

void applyMapGeometry(const MapGeometryValues& v)
{
    g_mapLeftMargin = v.left;
    g_mapTopMargin = v.top;
    g_mapRightMargin = v.right;
    g_mapBottomMargin = v.bottom;
    g_mapHalfWidth = v.halfWidth;
    g_mapHalfHeight = v.halfHeight;
    g_dialogClientWidth = v.clientWidth;
    g_dialogClientHeight = v.clientHeight;
    g_mapPixelScale = v.pixelScale;
}

MapGeometryValues atDevicePixelRatio(const MapGeometryValues& logical, double ratio)
{
    if (!(ratio > 0) || ratio == 1.0)
        return logical;
    auto scaled = [ratio](int n) { return static_cast<int>(std::lround(n * ratio)); };
    MapGeometryValues d = logical;
    d.left = scaled(logical.left);
    d.top = scaled(logical.top);
    d.right = scaled(logical.right);
    d.bottom = scaled(logical.bottom);
    d.clientWidth = scaled(logical.clientWidth);
    d.clientHeight = scaled(logical.clientHeight);
    d.pixelScale = std::max(1, static_cast<int>(std::lround(logical.pixelScale * ratio)));
    return d;
}

void setDialogClientSize(int width, int height)
{
    g_dialogClientWidth = width;
    g_dialogClientHeight = height;
}

QRect dialogClientRect() { return QRect(0, 0, g_dialogClientWidth, g_dialogClientHeight); }

void resetMapMargins()
{
    g_mapLeftMargin = 12;
    g_mapTopMargin = 12;
    g_mapRightMargin = 90;
    g_mapBottomMargin = 122;
    g_mapPixelScale = 1;
}

QRect mapArea(const QRect& client)
{
    const int right = client.left() + client.width() - g_mapRightMargin;
    const int bottom = client.top() + client.height() - g_mapBottomMargin;
    return QRect(QPoint(g_mapLeftMargin, g_mapTopMargin), QPoint(right - 1, bottom - 1));
}

// The integer sums are formed first and then converted, as the formulas are
// written: the scale is (W - R - L) / 1000 across and (H - B - T) / 840 down.
double mapToPixelX(double x)
{
    const int w = g_dialogClientWidth;
    return (static_cast<double>(w - g_mapRightMargin - g_mapLeftMargin) / static_cast<double>(2 * g_mapHalfWidth)) * x
           + static_cast<double>(w + g_mapLeftMargin - g_mapRightMargin) * 0.5;
}

double mapToPixelY(double y)
{
    const int h = g_dialogClientHeight;
    return static_cast<double>(h + g_mapTopMargin - g_mapBottomMargin) * 0.5
           - (static_cast<double>(h - g_mapBottomMargin - g_mapTopMargin) / static_cast<double>(2 * g_mapHalfHeight)) * y;
}

double mapToPixelLengthX(double d)
{
    const int w = g_dialogClientWidth;
    return (static_cast<double>(w - g_mapRightMargin - g_mapLeftMargin) / static_cast<double>(2 * g_mapHalfWidth)) * d;
}

double mapToPixelLengthY(double d)
{
    const int h = g_dialogClientHeight;
    return (static_cast<double>(h - g_mapBottomMargin - g_mapTopMargin) / static_cast<double>(2 * g_mapHalfHeight)) * d;
}

void measureMapMargins(QWidget* dialog)
{
    // A Qt window's frame belongs to the window manager and is not known
    // before the window is shown, so both margins are taken in client
    // coordinates: the map ends where the control column and the log begin.
    if (auto* start = dialog->findChild<QWidget*>(QStringLiteral("startButton")))
        g_mapRightMargin = dialog->width() - start->x();
    if (auto* log = dialog->findChild<QWidget*>(QStringLiteral("logList")))
        g_mapBottomMargin = dialog->height() - log->y();
}

void fillMapArea(GdiPainter& dc, const QRect& client)
{
    dc.fillRect(g_mapLeftMargin, g_mapTopMargin, client.right() + 1 - g_mapRightMargin,
                client.bottom() + 1 - g_mapBottomMargin, QColor(255, 255, 255));
}
