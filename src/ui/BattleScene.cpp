#include "ui/BattleScene.h"

#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"
#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"
#include "units/RLS.h"
#include "units/ZRK.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// A length in pixels of what is drawn, at the picture's pixel scale.
int px(int n) { return n * g_mapPixelScale; }

// A shape over the box of half-size k (at the pixel scale) around the map
// point p.
void drawBox(GdiPainter& dc, Shape shape, const Point3& p, int size)
{
    const int k = px(size);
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
    // The detection circle around the origin; an arc whose two radial points
    // coincide is the whole circle.
    const double r = static_cast<const RLS&>(radar).detectionRange;
    SelectedPen pen(dc, kBlue);
    dc.arc(X(-r), Y(-r), X(r), Y(r), X(0), Y(0), X(0), Y(0));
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
            dc.moveTo(X(-v), Y(0) - px(2));
            dc.lineTo(X(-v), Y(0) + px(2));
            dc.moveTo(X(v), Y(0) - px(2));
            dc.lineTo(X(v), Y(0) + px(2));
        }
    }
    SelectedPen pen(dc, kBlack);
    dc.moveTo(X(0), Y(-g_mapHalfHeight));
    dc.lineTo(X(0), Y(g_mapHalfHeight));
    for (int v = 100; v < g_mapHalfHeight; v += 100) {
        dc.moveTo(X(0) - px(2), Y(-v));
        dc.lineTo(X(0) + px(2), Y(-v));
        dc.moveTo(X(0) - px(2), Y(v));
        dc.lineTo(X(0) + px(2), Y(v));
    }
}

// How an aircraft looks: its box and its colours.
struct PlaneLook {
    Shape shape;
    int k;  // half-size of the box
    QColor pen;
    QColor brush;
};

// The six looks an aircraft can have, by lookIndex().
constexpr int kPlaneLooks = 6;

int lookIndex(const Plane& plane)
{
    const int colours = plane.interceptor ? 0 : (plane.detectionStreak == 1 || plane.detectionStreak == 2) ? 1 : 2;
    return (plane.bomber ? 3 : 0) + colours;
}

PlaneLook lookOf(int index)
{
    const bool bomber = index >= 3;
    PlaneLook look{bomber ? Shape::Rectangle : Shape::Ellipse, bomber ? 5 : 3, kRed, kRaidFill};
    switch (index % 3) {
    case 0:  // an interceptor
        look.pen = kInterceptorPen;
        look.brush = kBlue;
        break;
    case 1:  // a raid plane the radar is acquiring
        look.brush = kAcquiringFill;
        break;
    default:  // a raid plane not seen, or tracked
        break;
    }
    return look;
}

void drawPlaneAt(GdiPainter& dc, const PlaneLook& look, int x, int y)
{
    SelectedPen pen(dc, look.pen);
    SelectedBrush brush(dc, look.brush);
    const int k = px(look.k);
    if (look.shape == Shape::Rectangle)
        dc.rectangle(x - k, y - k, x + k, y + k);
    else
        dc.ellipse(x - k, y - k, x + k, y + k);
}

void drawPlane(GdiPainter& dc, const Plane& plane)
{
    drawPlaneAt(dc, lookOf(lookIndex(plane)), X(plane.position.x), Y(plane.position.y));
}

bool battleIn(const Battlefield* field) { return field && field->objects.size() > kRaidIndex; }

// The items that stand still between steps, in the order they are drawn: the
// radar, the SAM sites, the protected object, the airfields and the axes.
void drawFixedItems(GdiPainter& dc, const Battlefield& field)
{
    const std::vector<Object*>& objects = field.objects;
    const Object& radar = *objects[kRadarIndex];
    if (radar.life > 0)
        drawRadar(dc, radar);

    const auto& zrkM = static_cast<const ZRK&>(*objects[kZrkMIndex]);
    if (zrkM.life > 0)
        drawZrk(dc, zrkM, zrkM.characteristics);
    const auto& zrkS = static_cast<const ZRK&>(*objects[kZrkSIndex]);
    if (zrkS.life > 0)
        drawZrk(dc, zrkS, zrkS.characteristics);

    const Object& object = *objects[kObjectIndex];
    if (object.life > 0)
        drawProtectedObject(dc, object);

    // The raid's bases stand whatever becomes of the raid.
    drawRaidBases(dc, static_cast<const AtackAirdrom&>(*objects.back()));
    const Object& airfield = *objects[kAirfieldIndex];
    if (airfield.life > 0)
        drawDefenceAirfield(dc, airfield);

    drawAxes(dc);
}

// The aircraft and the missiles, over the fixed items.
void drawMovingItems(GdiPainter& dc, const Battlefield& field)
{
    for (const Plane& plane : field.planes) {
        if (plane.life > 0 && insideShownMap(plane.position))
            drawPlane(dc, plane);
    }
    for (const Rocket& rocket : field.rockets) {
        if (insideShownMap(rocket.position)) {
            const int x = X(rocket.position.x);
            const int y = Y(rocket.position.y);
            if (g_mapPixelScale == 1)
                dc.setPixel(x, y, kMissile);
            else
                dc.fillRect(x, y, x + px(1), y + px(1), kMissile);
        }
    }
}

}  // namespace

void drawScene(GdiPainter& dc, const QRect& client, const Battlefield* field)
{
    fillMapArea(dc, client);
    // Without a battle there is nothing but the empty map to show.
    if (!battleIn(field))
        return;
    drawFixedItems(dc, *field);
    drawMovingItems(dc, *field);
}

QSize battleImageSize()
{
    return QSize(std::max(1, g_dialogClientWidth - g_mapRightMargin), std::max(1, g_dialogClientHeight - g_mapBottomMargin));
}

QImage newBattleImage()
{
    QImage image(battleImageSize(), QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    return image;
}

void drawBattleImage(QImage& image, const Battlefield* field)
{
    QPainter painter(&image);
    GdiPainter dc(painter);
    drawScene(dc, dialogClientRect(), field);
}

namespace {

// A colour no item of the scene uses: the fixed layer starts in it outside the
// map area, so that a fixed item drawn there shows.
const QRgb kOutsideMark = qRgb(1, 2, 3);

// True when the layer shows anything but the mark outside `area`.
bool markedOutside(const QImage& layer, const QRect& area)
{
    for (int y = 0; y < layer.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        const bool rowInside = !area.isEmpty() && y >= area.top() && y <= area.bottom();
        for (int x = 0; x < layer.width(); ++x) {
            if (rowInside && x == area.left())
                x = area.right() + 1;  // skip the map area
            if (x < layer.width() && row[x] != kOutsideMark)
                return true;
        }
    }
    return false;
}

// Copies the rectangle `r` (inside both, same size) of `from` into `to`.
void copyPixels(const QImage& from, QImage& to, const QRect& r)
{
    if (r.isEmpty())
        return;
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(reinterpret_cast<QRgb*>(to.scanLine(y)) + r.left(),
                    reinterpret_cast<const QRgb*>(from.constScanLine(y)) + r.left(), bytes);
}

}  // namespace

BattleScene::Sprite BattleScene::makeSprite(int lookIndex)
{
    const PlaneLook look = lookOf(lookIndex);
    // Room for an outline that strays a pixel past its box.
    const int c = px(look.k) + 2;
    Sprite sprite;
    sprite.centre = c;
    sprite.pixels = QImage(2 * c + 1, 2 * c + 1, QImage::Format_RGB32);
    sprite.pixels.fill(kOutsideMark);
    {
        QPainter painter(&sprite.pixels);
        GdiPainter dc(painter);
        drawPlaneAt(dc, look, c, c);
    }
    for (int y = 0; y < sprite.pixels.height(); ++y) {
        for (int x = 0; x < sprite.pixels.width(); ++x) {
            if (sprite.pixels.pixel(x, y) != kOutsideMark)
                sprite.drawn |= QRect(x - c, y - c, 1, 1);
        }
    }
    return sprite;
}

void BattleScene::stamp(const Sprite& sprite, int x, int y)
{
    const QRect target = sprite.drawn.translated(x, y) & image_.rect();
    for (int ty = target.top(); ty <= target.bottom(); ++ty) {
        const auto* from = reinterpret_cast<const QRgb*>(sprite.pixels.constScanLine(ty - y + sprite.centre));
        auto* to = reinterpret_cast<QRgb*>(image_.scanLine(ty));
        for (int tx = target.left(); tx <= target.right(); ++tx) {
            const QRgb colour = from[tx - x + sprite.centre];
            if (colour != kOutsideMark)
                to[tx] = colour;
        }
    }
    moved_.push_back(sprite.drawn.translated(x, y));
}

void BattleScene::drawMovingItems(const Battlefield& field)
{
    for (const Plane& plane : field.planes) {
        if (plane.life > 0 && insideShownMap(plane.position))
            stamp(sprites_[static_cast<std::size_t>(lookIndex(plane))], X(plane.position.x), Y(plane.position.y));
    }
    const QRgb missile = kMissile.rgb();
    for (const Rocket& rocket : field.rockets) {
        if (insideShownMap(rocket.position)) {
            const int x = X(rocket.position.x);
            const int y = Y(rocket.position.y);
            const QRect dot = QRect(x, y, px(1), px(1)) & image_.rect();
            for (int dy = dot.top(); dy <= dot.bottom(); ++dy)
                for (int dx = dot.left(); dx <= dot.right(); ++dx)
                    reinterpret_cast<QRgb*>(image_.scanLine(dy))[dx] = missile;
            moved_.emplace_back(x, y, px(1), px(1));
        }
    }
}

// Everything drawFixedItems() and fillMapArea() read, so that an equal record
// means an equal layer.
BattleScene::FixedItems BattleScene::fixedItemsNow(const Battlefield* field)
{
    FixedItems f;
    f.clientWidth = g_dialogClientWidth;
    f.clientHeight = g_dialogClientHeight;
    f.margins = {g_mapLeftMargin, g_mapTopMargin, g_mapRightMargin, g_mapBottomMargin, g_mapHalfWidth,
                 g_mapHalfHeight, g_mapPixelScale};
    f.battle = battleIn(field);
    if (!f.battle)
        return f;
    const std::vector<Object*>& objects = field->objects;
    const Object& radar = *objects[kRadarIndex];
    f.radarShown = radar.life > 0;
    f.radar = radar.position;
    f.radarRange = static_cast<const RLS&>(radar).detectionRange;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& site = static_cast<const ZRK&>(*objects[i == 0 ? kZrkMIndex : kZrkSIndex]);
        f.sites[i].shown = site.life > 0;
        f.sites[i].position = site.position;
        f.sites[i].ready = site.readyMissiles > 0;
        f.sites[i].sectorCentre = site.sectorCentre;
        f.sites[i].range = site.characteristics.maxRange;
    }
    const Object& object = *objects[kObjectIndex];
    f.objectShown = object.life > 0;
    f.object = object.position;
    const auto& raid = static_cast<const AtackAirdrom&>(*objects.back());
    f.bomberBase = raid.bomberBase;
    f.fighterBase = raid.fighterBase;
    const Object& airfield = *objects[kAirfieldIndex];
    f.airfieldShown = airfield.life > 0;
    f.airfield = airfield.position;
    return f;
}

BattleScene::BattleScene() : image_(newBattleImage())
{
    for (int i = 0; i < kPlaneLooks; ++i)
        sprites_[static_cast<std::size_t>(i)] = makeSprite(i);
}

void BattleScene::draw(const Battlefield* field)
{
    const QRect client = dialogClientRect();
    // A window resized during the battle: the picture takes the new size.
    if (battleImageSize() != image_.size()) {
        image_ = newBattleImage();
        layerShows_.reset();
        moved_.clear();
    }
    const FixedItems fixed = fixedItemsNow(field);
    if (!layerShows_ || !(*layerShows_ == fixed)) {
        const std::optional<FixedItems> before = layerShows_;
        redrawFixedLayer(fixed, client, field);
        if (before && sameGeometry(*before, fixed) && !wholeMapStale_) {
            // Only where the changed items are, or were, does the new layer
            // differ from the one the picture was made from.
            const QRect area = mapArea(client) & image_.rect();
            std::vector<QRect> items = differingItemBounds(*before, fixed);
            bool inside = true;
            for (const QRect& r : items)
                inside = inside && area.contains(r);
            if (inside)
                layerChanges_ = std::move(items);
            else
                wholeMapStale_ = true;
        } else {
            wholeMapStale_ = true;
        }
    }

    changed_.clear();
    if (fixedOutsideMap_) {
        // Fixed items reach past the map area, where nothing is ever cleared:
        // only drawing everything, as each step always did, leaves the same.
        drawBattleImage(image_, field);
        moved_.clear();
        wholeMapStale_ = true;
        changed_.push_back(image_.rect());
        return;
    }

    const QRect area = mapArea(client) & image_.rect();
    if (wholeMapStale_) {
        copyPixels(fixedLayer_, image_, area);
        wholeMapStale_ = false;
        layerChanges_.clear();
        changed_.push_back(image_.rect());
    } else {
        for (const QRect& r : layerChanges_) {
            copyPixels(fixedLayer_, image_, r);
            changed_.push_back(r);
        }
        layerChanges_.clear();
        for (const QRect& r : moved_) {
            const QRect restored = r & area;
            copyPixels(fixedLayer_, image_, restored);
            if (!restored.isEmpty())
                changed_.push_back(restored);
        }
    }
    moved_.clear();
    if (fixed.battle)
        drawMovingItems(*field);
    for (const QRect& r : moved_) {
        const QRect drawn = r & image_.rect();
        if (!drawn.isEmpty())
            changed_.push_back(drawn);
    }
}

void BattleScene::redrawFixedLayer(const FixedItems& fixed, const QRect& client, const Battlefield* field)
{
    const bool wasOutside = fixedOutsideMap_;
    if (fixedLayer_.size() != image_.size())
        fixedLayer_ = QImage(image_.size(), QImage::Format_RGB32);
    const QRect area = mapArea(client) & fixedLayer_.rect();
    {
        QPainter painter(&fixedLayer_);
        // The mark goes only where the map's white does not.
        const QRegion outside = QRegion(fixedLayer_.rect()) - QRegion(area);
        for (const QRect& r : outside)
            painter.fillRect(r, QColor::fromRgb(kOutsideMark));
        GdiPainter dc(painter);
        fillMapArea(dc, client);
        if (fixed.battle)
            drawFixedItems(dc, *field);
    }
    fixedOutsideMap_ = markedOutside(fixedLayer_, area);
    // A fixed item that now reaches past the map area, or no longer does,
    // changes how every step is drawn.
    if (fixedOutsideMap_ != wasOutside)
        wholeMapStale_ = true;
    layerShows_ = fixed;
}

bool BattleScene::sameGeometry(const FixedItems& a, const FixedItems& b)
{
    return a.clientWidth == b.clientWidth && a.clientHeight == b.clientHeight && a.margins == b.margins &&
           a.battle == b.battle;
}

std::vector<QRect> BattleScene::differingItemBounds(const FixedItems& a, const FixedItems& b)
{
    // A box of half-size k around p, with room for an outline that strays
    // past it.
    auto box = [](const Point3& p, int size) {
        const int k = px(size);
        return QRect(QPoint(X(p.x) - k, Y(p.y) - k), QPoint(X(p.x) + k, Y(p.y) + k)).adjusted(-2, -2, 2, 2);
    };
    // The bounding box of a circle of radius r around p, as the arc and the
    // pie are given it.
    auto circle = [](const Point3& p, double r) {
        return QRect(QPoint(X(p.x - r), Y(p.y + r)), QPoint(X(p.x + r), Y(p.y - r))).normalized().adjusted(-2, -2, 2, 2);
    };
    std::vector<QRect> rects;
    for (const FixedItems* f : {&a, &b}) {
        if (a.radarShown != b.radarShown || a.radar != b.radar || a.radarRange != b.radarRange) {
            rects.push_back(box(f->radar, 3));
            rects.push_back(circle(Point3(0, 0, 0), f->radarRange));
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (!(a.sites[i] == b.sites[i])) {
                rects.push_back(box(f->sites[i].position, 4));
                rects.push_back(circle(f->sites[i].position, f->sites[i].range));
            }
        }
        if (a.objectShown != b.objectShown || a.object != b.object)
            rects.push_back(box(f->object, 4));
        if (a.bomberBase != b.bomberBase || a.fighterBase != b.fighterBase) {
            rects.push_back(box(f->bomberBase, 6));
            rects.push_back(box(f->fighterBase, 4));
        }
        if (a.airfieldShown != b.airfieldShown || a.airfield != b.airfield)
            rects.push_back(box(f->airfield, 5));
    }
    return rects;
}
