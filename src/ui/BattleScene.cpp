#include "ui/BattleScene.h"

#include "model/World.h"
#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"
#include "units/AtackAirdrom.h"
#include "units/Plane.h"
#include "units/Rocket.h"
#include "units/ZRK.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kMagenta(255, 0, 255);
const QColor kAxisGreen(0, 128, 0);
const QColor kInterceptorPen(0, 200, 255);
const QColor kAcquiringFill(0, 0, 200);  // a raid plane the radar has seen once or twice in a row
const QColor kRaidFill(200, 0, 0);
const QColor kMissile(0, 255, 255);

// Pixel coordinates are the transforms truncated toward zero.
int X(double x) { return static_cast<int>(mapToPixelX(x)); }
int Y(double y) { return static_cast<int>(mapToPixelY(y)); }

enum class Shape { Rectangle, Ellipse };

// A shape over the box of half-size k around the map point p.
void drawBox(GdiPainter& dc, Shape shape, const Point3& p, int k)
{
    const int x = X(p.x);
    const int y = Y(p.y);
    if (shape == Shape::Rectangle)
        dc.rectangle(x - k, y - k, x + k, y + k);
    else
        dc.ellipse(x - k, y - k, x + k, y + k);
}

bool insideShownMap(const Point3& p)
{
    return std::fabs(p.x) < g_mapHalfWidth && std::fabs(p.y) < g_mapHalfHeight;
}

void drawRadar(GdiPainter& dc, const Object& radar)
{
    {
        // The marker keeps the default black pen.
        SelectedBrush brush(dc, kBlue);
        drawBox(dc, Shape::Ellipse, radar.position, 3);
    }
    // The detection circle has the fixed radius of 300 around the origin; an
    // arc whose two radial points coincide is the whole circle.
    SelectedPen pen(dc, kBlue);
    dc.arc(X(-300), Y(-300), X(300), Y(300), X(0), Y(0), X(0), Y(0));
}

void drawZrk(GdiPainter& dc, const ZRK& site, const ZrkCharacteristics& type)
{
    SelectedPen pen(dc, kRed);
    {
        SelectedBrush brush(dc, kWhite);
        drawBox(dc, Shape::Ellipse, site.position, 4);
    }
    SelectedBrush brush(dc, site.readyMissiles > 0 ? kBlue : kRed);
    const double x = site.position.x;
    const double y = site.position.y;
    const double r = type.maxRange;
    const double c = site.sectorCentre;
    const double h = type.sectorWidth * 3.14159 / 360;
    const int x1 = static_cast<int>(mapToPixelX(x) + 10 * std::cos(c - h));
    const int y1 = static_cast<int>(mapToPixelY(y) - 10 * std::sin(c - h));
    const int x2 = static_cast<int>(mapToPixelX(x) + 10 * std::cos(c + h));
    const int y2 = static_cast<int>(mapToPixelY(y) - 10 * std::sin(c + h));
    dc.pie(X(x - r), Y(y - r), X(x + r), Y(y + r), x1, y1, x2, y2);
}

void drawProtectedObject(GdiPainter& dc, const Object& object)
{
    SelectedPen pen(dc, kMagenta);
    SelectedBrush brush(dc, kBlue);
    drawBox(dc, Shape::Rectangle, object.position, 4);
}

void drawRaidBases(GdiPainter& dc, const AtackAirdrom& raid)
{
    SelectedPen pen(dc, kRed);
    SelectedBrush brush(dc, kBlack);
    drawBox(dc, Shape::Rectangle, raid.bomberBase, 6);
    drawBox(dc, Shape::Rectangle, raid.fighterBase, 4);
}

void drawDefenceAirfield(GdiPainter& dc, const Object& airfield)
{
    SelectedPen pen(dc, kBlue);
    SelectedBrush brush(dc, kBlack);
    drawBox(dc, Shape::Rectangle, airfield.position, 5);
}

void drawAxes(GdiPainter& dc)
{
    {
        SelectedPen pen(dc, kAxisGreen);
        dc.moveTo(X(-g_mapHalfWidth), Y(0));
        dc.lineTo(X(g_mapHalfWidth), Y(0));
        for (int v = 100; v < g_mapHalfWidth; v += 100) {
            dc.moveTo(X(-v), Y(0) - 2);
            dc.lineTo(X(-v), Y(0) + 2);
            dc.moveTo(X(v), Y(0) - 2);
            dc.lineTo(X(v), Y(0) + 2);
        }
    }
    SelectedPen pen(dc, kBlack);
    dc.moveTo(X(0), Y(-g_mapHalfHeight));
    dc.lineTo(X(0), Y(g_mapHalfHeight));
    for (int v = 100; v < g_mapHalfHeight; v += 100) {
        dc.moveTo(X(0) - 2, Y(-v));
        dc.lineTo(X(0) + 2, Y(-v));
        dc.moveTo(X(0) - 2, Y(v));
        dc.lineTo(X(0) + 2, Y(v));
    }
}

void drawPlane(GdiPainter& dc, const Plane& plane)
{
    QColor penColour;
    QColor brushColour;
    if (plane.interceptor) {
        penColour = kInterceptorPen;
        brushColour = kBlue;
    } else {
        penColour = kRed;
        const bool acquiring = plane.detectionStreak == 1 || plane.detectionStreak == 2;
        brushColour = acquiring ? kAcquiringFill : kRaidFill;
    }
    SelectedPen pen(dc, penColour);
    SelectedBrush brush(dc, brushColour);
    if (plane.bomber)
        drawBox(dc, Shape::Rectangle, plane.position, 5);
    else
        drawBox(dc, Shape::Ellipse, plane.position, 3);
}

}  // namespace

void drawScene(GdiPainter& dc, const QRect& client)
{
    fillMapArea(dc, client);
    // Without a battle there is nothing but the empty map to show.
    if (g_objects.size() <= kRaidIndex)
        return;

    const Object& radar = *g_objects[kRadarIndex];
    if (radar.life > 0)
        drawRadar(dc, radar);

    const auto& zrkM = static_cast<const ZRK&>(*g_objects[kZrkMIndex]);
    if (zrkM.life > 0)
        drawZrk(dc, zrkM, kZrkMCharacteristics);
    const auto& zrkS = static_cast<const ZRK&>(*g_objects[kZrkSIndex]);
    if (zrkS.life > 0)
        drawZrk(dc, zrkS, kZrkSCharacteristics);

    const Object& object = *g_objects[kObjectIndex];
    if (object.life > 0)
        drawProtectedObject(dc, object);

    // The raid's bases stand whatever becomes of the raid.
    drawRaidBases(dc, static_cast<const AtackAirdrom&>(*g_objects.back()));
    const Object& airfield = *g_objects[kAirfieldIndex];
    if (airfield.life > 0)
        drawDefenceAirfield(dc, airfield);

    drawAxes(dc);

    for (const Plane& plane : g_planes) {
        if (plane.life > 0 && insideShownMap(plane.position))
            drawPlane(dc, plane);
    }

    for (const Rocket& rocket : g_rockets) {
        if (insideShownMap(rocket.position))
            dc.setPixel(X(rocket.position.x), Y(rocket.position.y), kMissile);
    }
}

QImage newBattleImage()
{
    const int width = std::max(1, g_dialogClientWidth - g_mapRightMargin);
    const int height = std::max(1, g_dialogClientHeight - g_mapBottomMargin);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    return image;
}

void drawBattleImage(QImage& image)
{
    QPainter painter(&image);
    GdiPainter dc(painter);
    drawScene(dc, dialogClientRect());
}
