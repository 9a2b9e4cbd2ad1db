// The picture of a battle step, checked at the pixels that show each rule.
// The battle's world is built and its fields set by hand; no unit takes a
// step.
// Whole pictures, of scenes built by hand and of seeded battles drawn step by
// step as the battle thread draws them, are pinned by a hash of every pixel.

#include "battle/BattleHost.h"
#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "model/Scenario.h"
#include "ui/BattleScene.h"
#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"
#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"
#include "units/RLS.h"
#include "units/ZRK.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kGreen = qRgb(0, 128, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kInterceptorPen = qRgb(0, 200, 255);
const QRgb kDarkBlue = qRgb(0, 0, 200);
const QRgb kDarkRed = qRgb(200, 0, 0);

constexpr double kDegree = 3.14159265358979323846 / 180.0;

int X(double x) { return static_cast<int>(mapToPixelX(x)); }
int Y(double y) { return static_cast<int>(mapToPixelY(y)); }

// FNV-1a over the size and the colour of every pixel, row by row.
quint64 pictureHash(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::uint64_t h = 14695981039346656037ull;
    auto add = [&h](std::uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            h ^= (word >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    add(static_cast<std::uint32_t>(image.width()));
    add(static_cast<std::uint32_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            add(row[x] & 0xFFFFFFu);
    }
    return h;
}

// Draws every step of a battle into one picture, as the battle thread does,
// whole or with BattleScene, and keeps the hash of the picture after the
// chosen steps (-1: the last).
class PictureHost : public BattleHost {
public:
    PictureHost(QList<int> steps, bool incremental) : steps_(std::move(steps)), incremental_(incremental) {}
    void logLine(const std::string&) override {}
    void beginBattle() override
    {
        if (incremental_)
            scene_.emplace();
        else
            image_ = newBattleImage();
    }
    void drawStep(const Battlefield& field) override
    {
        if (incremental_)
            scene_->draw(&field);
        else
            drawBattleImage(image_, &field);
        ++drawn_;
        if (steps_.contains(drawn_))
            hashes.append(pictureHash(picture()));
    }
    void endBattle() override
    {
        if (steps_.contains(-1))
            hashes.append(pictureHash(picture()));
    }
    QList<quint64> hashes;

private:
    const QImage& picture() const { return incremental_ ? scene_->image() : image_; }

    QList<int> steps_;
    bool incremental_;
    std::optional<BattleScene> scene_;
    QImage image_;
    int drawn_ = 0;
};

// Draws the steps of a battle with BattleScene and checks at every step that
// each pixel that differs from the step before lies in a changed rectangle.
class ChangeCheckingHost : public BattleHost {
public:
    explicit ChangeCheckingHost(int steps) : steps_(steps) {}
    void logLine(const std::string&) override {}
    void beginBattle() override { scene_.emplace(); }
    void drawStep(const Battlefield& field) override
    {
        const QImage before = scene_->image().copy();
        scene_->draw(&field);
        ++drawn;
        const QImage& after = scene_->image();
        const auto rowBytes = static_cast<std::size_t>(after.width()) * sizeof(QRgb);
        for (int y = 0; y < after.height(); ++y) {
            const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* is = reinterpret_cast<const QRgb*>(after.constScanLine(y));
            if (std::memcmp(was, is, rowBytes) == 0)
                continue;
            for (int x = 0; x < after.width(); ++x) {
                if (was[x] != is[x] && !covered(x, y))
                    ++uncovered;
            }
        }
        if (scene_->changed().size() == 1 && scene_->changed().front() == after.rect())
            ++wholeSteps;
    }
    bool stopRequested() const override { return drawn >= steps_; }

    int drawn = 0;
    int uncovered = 0;   // changed pixels outside every changed rectangle
    int wholeSteps = 0;  // steps that reported the whole picture changed

private:
    bool covered(int x, int y) const
    {
        for (const QRect& r : scene_->changed())
            if (r.contains(x, y))
                return true;
        return false;
    }
    int steps_;
    std::optional<BattleScene> scene_;
};

// Scenarios whose battles are pinned picture by picture.
enum PinnedScenario { DefaultScenario, BasesOnTheMapsEdge };

Scenario pinnedScenario(PinnedScenario pinned)
{
    Scenario scenario;
    if (pinned == BasesOnTheMapsEdge) {
        // The raid takes off from the corners, so that aircraft are drawn
        // across the map's edge into the margins of the picture.
        scenario.fighterBase = {-497, 417, 0};
        scenario.bomberBase = {-497, -417, 0};
        scenario.airfield = {490, 0, 0};
        scenario.object = {400, 380, 0};
    }
    return scenario;
}

BattleSettings seedOne()
{
    BattleSettings settings;
    settings.seed = 1;
    return settings;
}

}  // namespace

Q_DECLARE_METATYPE(PinnedScenario)

class TestBattleScene : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Every unit on a spot of its own, clear of the axes and of the
        // radar's circle, on a client area of 700 x 600.
        Scenario apart;
        apart.object = {200, -300, 0};
        apart.zrkM = {-300, 250, 0};
        apart.zrkS = {300, 250, 0};
        apart.airfield = {-300, -300, 0};
        apart.fighterBase = {-450, 200, 0};
        apart.bomberBase = {-450, -200, 0};
        resetMapMargins();
        setDialogClientSize(700, 600);
        battle = std::make_unique<BattleWorld>(apart, 1);
        QVERIFY(field().planes.empty());
        QVERIFY(field().rockets.empty());
    }

    void cleanup()
    {
        battle.reset();
    }

    void radarMarkerAndCircleOnlyWhileTheRadarLives_data()
    {
        QTest::addColumn<double>("life");
        QTest::addColumn<bool>("shown");
        QTest::newRow("alive") << 200.0 << true;
        QTest::newRow("just alive") << 0.5 << true;
        QTest::newRow("destroyed at 0") << 0.0 << false;
        QTest::newRow("destroyed below 0") << -37.0 << false;
    }

    void radarMarkerAndCircleOnlyWhileTheRadarLives()
    {
        QFETCH(double, life);
        QFETCH(bool, shown);
        battle->radar().life = life;
        const QImage image = draw();

        // The marker: filled blue inside its box of half-size 3.
        QCOMPARE(image.pixel(X(0) - 2, Y(0) - 2) == kBlue, shown);
        QCOMPARE(image.pixel(X(0) - 4, Y(0) - 2), kWhite);
        // The circle of radius 300 around the origin, off the axes: its box
        // leaves out the bottom and right edges, hence two pixels of play.
        for (int degrees : {30, 120, 210, 300}) {
            const double a = degrees * kDegree;
            const int px = static_cast<int>(mapToPixelX(0) + mapToPixelLengthX(300) * std::cos(a));
            const int py = static_cast<int>(mapToPixelY(0) - mapToPixelLengthY(300) * std::sin(a));
            QCOMPARE(blueNear(image, px, py), shown);
        }
        // Nothing inside the circle.
        QCOMPARE(image.pixel(X(150 * std::cos(0.5)), Y(150 * std::sin(0.5))), kWhite);
    }

    // The sector: blue with missiles ready, red without; it opens from
    // azimuth c - h to c + h around the site, out to the type's range.
    void samSectorShowsReadinessAndOrientation_data()
    {
        QTest::addColumn<bool>("multiChannel");
        QTest::addColumn<int>("readyMissiles");
        QTest::addColumn<double>("centre");
        QTest::addColumn<QRgb>("fill");
        QTest::newRow("ZRK-M ready, towards +x") << true << 6 << 0.0 << kBlue;
        QTest::newRow("ZRK-M one ready, up") << true << 1 << 3.14159 / 2 << kBlue;
        QTest::newRow("ZRK-M empty, towards +x") << true << 0 << 0.0 << kRed;
        QTest::newRow("ZRK-M empty, down-left") << true << 0 << -2.0 << kRed;
        QTest::newRow("ZRK-S ready, towards +x") << false << 1 << 0.0 << kBlue;
        QTest::newRow("ZRK-S empty, up-left") << false << 0 << 2.5 << kRed;
        QTest::newRow("ZRK-S ready, across the seam") << false << 1 << 3.1 << kBlue;
    }

    void samSectorShowsReadinessAndOrientation()
    {
        QFETCH(bool, multiChannel);
        QFETCH(int, readyMissiles);
        QFETCH(double, centre);
        QFETCH(QRgb, fill);
        // Without the radar, no other blue is near the sites.
        battle->radar().life = 0;
        ZRK& site = multiChannel ? battle->zrkM() : battle->zrkS();
        site.readyMissiles = readyMissiles;
        site.sectorCentre = centre;
        const ZrkCharacteristics& type = multiChannel ? kZrkMCharacteristics : kZrkSCharacteristics;
        const double r = type.maxRange;
        const double h = type.sectorWidth / 2 * kDegree;
        const QImage image = draw();

        auto at = [&](double azimuth, double distance) {
            const Point3 p = site.position;
            return image.pixel(X(p.x + distance * std::cos(azimuth)), Y(p.y + distance * std::sin(azimuth)));
        };
        // Inside: along the centre line and near both edges.
        QCOMPARE(at(centre, 0.6 * r), fill);
        QCOMPARE(at(centre - h + 10 * kDegree, 0.6 * r), fill);
        QCOMPARE(at(centre + h - 10 * kDegree, 0.6 * r), fill);
        QCOMPARE(at(centre, 0.9 * r), fill);
        // Outside: beyond both edges, beyond the range, behind the site.
        QCOMPARE(at(centre - h - 12 * kDegree, 0.6 * r), kWhite);
        QCOMPARE(at(centre + h + 12 * kDegree, 0.6 * r), kWhite);
        QCOMPARE(at(centre, 1.1 * r), kWhite);
        QCOMPARE(at(centre + 3.14159, 0.6 * r), kWhite);
    }

    void samSiteCircleIsRedOnWhite()
    {
        // Sector turned away, so that the left half of the small circle shows.
        battle->zrkM().sectorCentre = 0.0;
        const QImage image = draw();
        const int x = X(battle->zrkM().position.x);
        const int y = Y(battle->zrkM().position.y);
        QCOMPARE(image.pixel(x - 4, y), kRed);
        QCOMPARE(image.pixel(x - 2, y - 1), kWhite);
        QCOMPARE(image.pixel(x - 5, y), kWhite);
    }

    // Each fixed unit is a box of its half-size k: the pen on its left and
    // top edges, the brush inside, nothing on the right at k.
    void unitsAreBoxesInTheirColours_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("k");
        QTest::addColumn<QRgb>("pen");
        QTest::addColumn<QRgb>("brush");
        QTest::newRow("protected object") << 0 << 4 << kMagenta << kBlue;
        QTest::newRow("defence airfield") << 1 << 5 << kBlue << kBlack;
        QTest::newRow("bomber base") << 2 << 6 << kRed << kBlack;
        QTest::newRow("fighter base") << 3 << 4 << kRed << kBlack;
    }

    void unitsAreBoxesInTheirColours()
    {
        QFETCH(int, unit);
        QFETCH(int, k);
        QFETCH(QRgb, pen);
        QFETCH(QRgb, brush);
        const Point3 p = unitPosition(unit);
        const QImage image = draw();
        const int x = X(p.x);
        const int y = Y(p.y);
        QCOMPARE(image.pixel(x - k, y - k), pen);
        QCOMPARE(image.pixel(x + k - 1, y + k - 1), pen);
        QCOMPARE(image.pixel(x, y), brush);
        QCOMPARE(image.pixel(x + k, y), kWhite);
        QCOMPARE(image.pixel(x, y + k), kWhite);
        QCOMPARE(image.pixel(x - k - 1, y), kWhite);
    }

    // A destroyed unit leaves the map; the raid's bases stay whatever
    // becomes of the raid.
    void destroyedUnitsDisappearButTheRaidBasesStay_data()
    {
        QTest::addColumn<int>("registryIndex");
        QTest::newRow("protected object") << int(kObjectIndex);
        QTest::newRow("ZRK-M") << int(kZrkMIndex);
        QTest::newRow("ZRK-S") << int(kZrkSIndex);
        QTest::newRow("defence airfield") << int(kAirfieldIndex);
    }

    void destroyedUnitsDisappearButTheRaidBasesStay()
    {
        QFETCH(int, registryIndex);
        Object& unit = *field().objects[static_cast<std::size_t>(registryIndex)];
        const Point3 p = unit.position;
        // Without the radar's circle, whose blue passes near the SAM sites.
        battle->radar().life = 0;
        const QImage before = draw();
        unit.life = -12.5;
        AtackAirdrom& raid = battle->raid();
        raid.life = 0;
        raid.bombersAlive = 0;
        raid.fightersAlive = 0;
        field().raidExhausted = true;
        const QImage after = draw();

        // The unit's neighbourhood (the sector of a SAM site included) is
        // white where it was drawn before.
        const int reach = registryIndex == kZrkMIndex || registryIndex == kZrkSIndex ? 50 : 7;
        int drawnBefore = 0;
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                if (before.pixel(X(p.x) + dx, Y(p.y) + dy) != kWhite)
                    ++drawnBefore;
                QCOMPARE(after.pixel(X(p.x) + dx, Y(p.y) + dy), kWhite);
            }
        }
        QVERIFY(drawnBefore > 0);
        for (int unitNo : {2, 3}) {
            const Point3 base = unitPosition(unitNo);
            QCOMPARE(after.pixel(X(base.x), Y(base.y)), kBlack);
        }
    }

    void aircraftShowTheirSideAndTheRadarsAcquisition_data()
    {
        QTest::addColumn<bool>("interceptor");
        QTest::addColumn<bool>("bomber");
        QTest::addColumn<int>("streak");
        QTest::addColumn<QRgb>("pen");
        QTest::addColumn<QRgb>("fill");
        QTest::newRow("bomber not seen") << false << true << 0 << kRed << kDarkRed;
        QTest::newRow("bomber seen once") << false << true << 1 << kRed << kDarkBlue;
        QTest::newRow("bomber seen twice") << false << true << 2 << kRed << kDarkBlue;
        QTest::newRow("bomber tracked") << false << true << 3 << kRed << kDarkRed;
        QTest::newRow("escort not seen") << false << false << 0 << kRed << kDarkRed;
        QTest::newRow("escort seen once") << false << false << 1 << kRed << kDarkBlue;
        QTest::newRow("escort tracked") << false << false << 3 << kRed << kDarkRed;
        QTest::newRow("interceptor") << true << false << 0 << kInterceptorPen << kBlue;
        QTest::newRow("interceptor, streak ignored") << true << false << 1 << kInterceptorPen << kBlue;
    }

    void aircraftShowTheirSideAndTheRadarsAcquisition()
    {
        QFETCH(bool, interceptor);
        QFETCH(bool, bomber);
        QFETCH(int, streak);
        QFETCH(QRgb, pen);
        QFETCH(QRgb, fill);
        Plane plane(field(), 100, 150, 0, interceptor, bomber);
        plane.detectionStreak = streak;
        field().addPlane(plane);
        const QImage image = draw();
        const int x = X(100);
        const int y = Y(150);
        QCOMPARE(image.pixel(x, y), fill);
        if (bomber) {
            // A square of half-size 5, its corners drawn.
            QCOMPARE(image.pixel(x - 5, y - 5), pen);
            QCOMPARE(image.pixel(x + 4, y + 4), pen);
            QCOMPARE(image.pixel(x + 5, y), kWhite);
        } else {
            // A circle of half-size 3: its sides drawn, its corners not.
            QCOMPARE(image.pixel(x - 3, y), pen);
            QCOMPARE(image.pixel(x - 3, y - 3), kWhite);
            QCOMPARE(image.pixel(x - 4, y), kWhite);
        }
    }

    void destroyedAircraftAreNotDrawn_data()
    {
        QTest::addColumn<double>("life");
        QTest::newRow("shot down") << 0.0;
        QTest::newRow("counted") << -1000.0;
    }

    // The scene shows the battle it is handed, however many exist at once;
    // handed none, the empty map.
    void theSceneDrawsTheBattleItIsHanded()
    {
        BattleWorld other(Scenario{}, 2);
        Battlefield& elsewhere = other.battlefield();
        elsewhere.addPlane(Plane(elsewhere, 100, 150, 0, false, true));
        other.radar().life = 0;
        const auto drawOf = [](const Battlefield* battle) {
            QImage image(700, 600, QImage::Format_RGB32);
            image.fill(kWhite);
            QPainter painter(&image);
            GdiPainter dc(painter);
            drawScene(dc, dialogClientRect(), battle);
            painter.end();
            return image;
        };
        const QImage mine = drawOf(&field());
        const QImage theirs = drawOf(&elsewhere);
        const QImage none = drawOf(nullptr);
        // The other battle's bomber, and its units where the default
        // scenario puts them, are only in its own picture.
        QCOMPARE(mine.pixel(X(100), Y(150)), kWhite);
        QCOMPARE(theirs.pixel(X(100), Y(150)), kDarkRed);
        const Point3 zrkM = Scenario{}.zrkM;
        QVERIFY(theirs.pixel(X(zrkM.x), Y(zrkM.y)) != kWhite);
        QCOMPARE(mine.pixel(X(zrkM.x), Y(zrkM.y)), kWhite);
        // This battle's radar circle, off the axes, is in its picture only.
        const double a = 120 * kDegree;
        const int px = static_cast<int>(mapToPixelX(0) + mapToPixelLengthX(300) * std::cos(a));
        const int py = static_cast<int>(mapToPixelY(0) - mapToPixelLengthY(300) * std::sin(a));
        QVERIFY(blueNear(mine, px, py));
        QVERIFY(!blueNear(theirs, px, py));
        // No battle: the white map without the axes.
        QCOMPARE(none.pixel(X(250), Y(0)), kWhite);
        QCOMPARE(mine.pixel(X(250), Y(0)), kGreen);
    }

    void destroyedAircraftAreNotDrawn()
    {
        QFETCH(double, life);
        Plane plane(field(), 100, 150, 0, false, true);
        plane.life = life;
        field().addPlane(plane);
        const QImage image = draw();
        QCOMPARE(image.pixel(X(100), Y(150)), kWhite);
        QCOMPARE(image.pixel(X(100) - 5, Y(150) - 5), kWhite);
    }

    // Only aircraft strictly inside the shown map are drawn.
    void aircraftOnTheMapsEdgeAreNotDrawn_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("x = 500") << 500.0 << 100.0 << false;
        QTest::newRow("x = 499.9") << 499.9 << 100.0 << true;
        QTest::newRow("x = -500") << -500.0 << 100.0 << false;
        QTest::newRow("x = -499.9") << -499.9 << 100.0 << true;
        QTest::newRow("y = -420") << 100.0 << -420.0 << false;
        QTest::newRow("y = -419.9") << 100.0 << -419.9 << true;
        QTest::newRow("y = 420") << 100.0 << 420.0 << false;
        QTest::newRow("far off") << 800.0 << -900.0 << false;
    }

    void aircraftOnTheMapsEdgeAreNotDrawn()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(bool, drawn);
        field().addPlane(Plane(field(), x, y, 0, true, false));
        const QImage image = draw();
        int interceptorPixels = 0;
        for (int dy = -3; dy < 3; ++dy) {
            for (int dx = -3; dx < 3; ++dx) {
                const int px = X(x) + dx;
                const int py = Y(y) + dy;
                if (image.valid(px, py) && (image.pixel(px, py) == kInterceptorPen || image.pixel(px, py) == kBlue))
                    ++interceptorPixels;
            }
        }
        QCOMPARE(interceptorPixels > 0, drawn);
    }

    void missilesAreCyanPixelsOverEverythingElse()
    {
        const Point3 inSector = battle->zrkM().position + Point3(50, 0, 0);
        for (const Point3& p : {Point3(123, -77, 5), inSector, Point3(500, 10, 0), Point3(10, -420, 0),
                                Point3(-499.5, 419.5, 0)})
            field().rockets.emplace_back(field(), nullptr, p, p + Point3(10, 0, 0), 5.0);
        // A dead missile still in the list is drawn like any other.
        field().rockets.back().life = 0;
        const QImage image = draw();
        QCOMPARE(image.pixel(X(123), Y(-77)), kCyan);
        QCOMPARE(image.pixel(X(123) + 1, Y(-77)), kWhite);
        QCOMPARE(image.pixel(X(inSector.x), Y(inSector.y)), kCyan);
        QCOMPARE(image.pixel(X(-499.5), Y(419.5)), kCyan);
        // Missiles on the map's edge are left out.
        QVERIFY(image.pixel(X(500), Y(10)) != kCyan);
        QVERIFY(image.pixel(X(10), Y(-420)) != kCyan);
    }

    void axesWithTicksLeaveOutTheirEndPixels()
    {
        const QImage image = draw();
        // The x axis runs from x = -500 to 500 along y = 0.
        QCOMPARE(image.pixel(X(-500), Y(0)), kGreen);
        QCOMPARE(image.pixel(X(250), Y(0)), kGreen);
        QVERIFY(image.pixel(X(500), Y(0)) != kGreen);
        // Its ticks run downwards from 2 above the axis to 2 below.
        for (int v : {-400, -100, 100, 400}) {
            QCOMPARE(image.pixel(X(v), Y(0) - 2), kGreen);
            QCOMPARE(image.pixel(X(v), Y(0) + 1), kGreen);
            QCOMPARE(image.pixel(X(v), Y(0) + 2), kWhite);
        }
        QCOMPARE(image.pixel(X(450), Y(0) - 2), kWhite);
        // The y axis runs upwards from y = -420 to 420: the bottom pixel is
        // drawn, the top one is not.
        QCOMPARE(image.pixel(X(0), Y(-420)), kBlack);
        QCOMPARE(image.pixel(X(0), Y(-250)), kBlack);
        QCOMPARE(image.pixel(X(0), Y(420)), kWhite);
        for (int v : {-400, -100, 100, 400}) {
            QCOMPARE(image.pixel(X(0) - 2, Y(v)), kBlack);
            QCOMPARE(image.pixel(X(0) + 1, Y(v)), kBlack);
            QCOMPARE(image.pixel(X(0) + 2, Y(v)), kWhite);
        }
    }

    void theSceneStartsFromTheWhiteMapArea()
    {
        QImage image(700, 600, QImage::Format_RGB32);
        const QRgb grey = qRgb(90, 90, 90);
        image.fill(grey);
        {
            QPainter painter(&image);
            GdiPainter dc(painter);
            drawScene(dc, dialogClientRect(), &field());
        }
        QCOMPARE(image.pixel(12, 12), kWhite);
        QCOMPARE(image.pixel(11, 100), grey);
        QCOMPARE(image.pixel(650, 100), grey);
        QCOMPARE(image.pixel(100, 500), grey);
    }

    void battleImageCoversTheMapAreaFromTheCorner()
    {
        const QImage fresh = newBattleImage();
        QCOMPARE(fresh.size(), QSize(700 - 90, 600 - 122));
        QCOMPARE(fresh.pixel(0, 0), kWhite);
        QImage image = fresh;
        drawBattleImage(image, &field());
        QCOMPARE(image.pixel(X(250), Y(0)), kGreen);
    }

    // Every kind of element at once, overlapping, and across the map's edges.
    void wholePictureOfABusySceneStaysTheSame()
    {
        makeBusyScene(0.0);
        const QImage still = draw(qRgb(90, 90, 90));

        // The same picture drawn on, whole and with BattleScene: a second
        // step with everything moved, a third with only the aircraft moved.
        QImage picture = newBattleImage();
        BattleScene scene;
        QList<quint64> seen{pictureHash(still)};
        auto drawBoth = [&] {
            drawBattleImage(picture, &field());
            scene.draw(&field());
            seen << pictureHash(picture) << pictureHash(scene.image());
        };
        drawBoth();
        field().planes.clear();
        field().rockets.clear();
        makeBusyScene(7.5);
        battle->zrkS().readyMissiles = 0;
        battle->object().life = 0;
        drawBoth();
        for (Plane& plane : field().planes)
            plane.position += Point3(-6, 4, 0);
        drawBoth();

        // Aircraft on the edge were drawn across it, where no step clears.
        int inMargins = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inMargins += (x < g_mapLeftMargin || y < g_mapTopMargin) && picture.pixel(x, y) != kWhite;
        QVERIFY(inMargins > 0);

        const QList<quint64> expected{0xe26ee5133d36a46d, 0xf7b25efb1b1f8572, 0xf7b25efb1b1f8572,
                                      0x57bdc3c749e99ef0, 0x57bdc3c749e99ef0, 0xfa0e314a97c8cefe,
                                      0xfa0e314a97c8cefe};
        if (seen != expected)
            qInfo() << Qt::hex << Qt::showbase << seen;
        QCOMPARE(seen, expected);
    }

    // BattleScene copies each aircraft from a picture of its look: the same
    // pixels as drawn in place, across the margins and cut off by the
    // picture's own edges, and nothing left behind where it was.
    void aircraftLookTheSameWhereverTheyAre()
    {
        QImage whole = newBattleImage();
        BattleScene scene;
        const double xs[] = {-499.9, -499.2, -498.5, -497.1, -496.0, 0.3, 123.4, 497.0, 498.6, 499.3, 499.95};
        const double ys[] = {-419.95, -419.2, -418.1, -416.9, -0.4, 77.7, 416.5, 417.8, 419.1, 419.9};
        int compared = 0;
        for (const bool interceptor : {false, true}) {
            for (const bool bomber : {false, true}) {
                for (const int streak : {0, 1, 3}) {
                    for (double x : xs) {
                        for (double y : ys) {
                            field().planes.clear();
                            Plane plane(field(), x, y, 0, interceptor, bomber);
                            plane.detectionStreak = streak;
                            field().addPlane(plane);
                            drawBattleImage(whole, &field());
                            scene.draw(&field());
                            if (scene.image() != whole)
                                QFAIL(qPrintable(QStringLiteral("interceptor %1 bomber %2 streak %3 at (%4, %5)")
                                                     .arg(interceptor).arg(bomber).arg(streak).arg(x).arg(y)));
                            ++compared;
                        }
                    }
                }
            }
        }
        QCOMPARE(compared, 2 * 2 * 3 * 11 * 10);
    }

    // The fixed items change as a battle goes on: sectors turn, sites run
    // out of missiles and get them back, units are destroyed. Step by step
    // the picture stays the one drawn whole, and changes only where said.
    void fixedItemsChangingStayTheSameAsDrawnWhole()
    {
        makeBusyScene(0.0);
        QImage whole = newBattleImage();
        BattleScene scene;
        QImage before;
        for (int step = 0; step < 160; ++step) {
            ZRK& site = step % 2 == 0 ? battle->zrkM() : battle->zrkS();
            site.sectorCentre = -3.2 + 0.29 * step;
            if (step % 7 == 3)
                site.readyMissiles = site.readyMissiles > 0 ? 0 : 2;
            if (step == 100)
                battle->object().life = 0;
            if (step == 120)
                battle->airfield().life = -3;
            if (step == 130)
                battle->zrkS().life = 0;
            if (step == 150)
                battle->radar().life = 0;
            for (Plane& plane : field().planes)
                plane.position += Point3(1.5, -1.0, 0);

            drawBattleImage(whole, &field());
            before = scene.image().copy();
            scene.draw(&field());
            if (scene.image() != whole)
                QFAIL(qPrintable(QStringLiteral("differs from the whole picture at step %1").arg(step)));
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    if (before.pixel(x, y) == whole.pixel(x, y))
                        continue;
                    bool covered = false;
                    for (const QRect& r : scene.changed())
                        covered = covered || r.contains(x, y);
                    if (!covered)
                        QFAIL(qPrintable(QStringLiteral("step %1 changed (%2, %3) unannounced").arg(step).arg(x).arg(y)));
                }
            }
        }
    }

    void changedRectanglesCoverEveryPixelAStepChanges()
    {
        battle.reset();
        setDialogClientSize(700, 600);
        ChangeCheckingHost host(1200);
        runBattle(pinnedScenario(DefaultScenario), seedOne(), &host);
        QCOMPARE(host.drawn, 1200);
        QCOMPARE(host.uncovered, 0);
        // Most steps change only where aircraft and missiles were and are.
        QVERIFY(host.wholeSteps < 60);
    }

    // A seeded battle drawn step by step into one picture: the picture after
    // chosen steps, and after the last, is pinned whole.
    void wholePicturesOfSeededBattlesStayTheSame_data()
    {
        QTest::addColumn<bool>("incremental");
        QTest::addColumn<PinnedScenario>("scenario");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QList<int>>("steps");  // -1: the last step
        QTest::addColumn<QList<quint64>>("hashes");
        for (const bool incremental : {false, true}) {
            const char* path = incremental ? "step by step" : "whole";
            QTest::addRow("%s, default battle, default window", path)
                << incremental << DefaultScenario << QSize(797, 607) << QList<int>{1, 300, 900, 1500, -1}
                << QList<quint64>{0xabda95ab37c58b8b, 0x3ab6b04bcabff49, 0x61cc0449ed099284, 0x3f30572996748c0b,
                                  0xe12ab43589332fdb};
            QTest::addRow("%s, default battle, small window", path)
                << incremental << DefaultScenario << QSize(700, 600) << QList<int>{1, 300, 900, 1500, -1}
                << QList<quint64>{0x845ab7751e7fd17e, 0x9c31886c591c537e, 0x16f71e64f56c45e6, 0x88bd3f84ae2293e6,
                                  0x8ba2f9d9da322b50};
            QTest::addRow("%s, raid from the corners, default window", path)
                << incremental << BasesOnTheMapsEdge << QSize(797, 607) << QList<int>{1, 60, 200, 600, -1}
                << QList<quint64>{0x2e89c11790bd8b7b, 0x487ec8b49b3b1c69, 0xd5e21099e50bc854, 0xe57884042c8a5bc0,
                                  0x2a6c995579a455df};
            QTest::addRow("%s, raid from the corners, tiny window", path)
                << incremental << BasesOnTheMapsEdge << QSize(170, 160) << QList<int>{1, 60, 200, 600, -1}
                << QList<quint64>{0xd1a3e1c4f95933de, 0x1f028d593717492e, 0xd63237719fcec227, 0x80b82b1c7e399aef,
                                  0x72824327605c9580};
        }
    }

    void wholePicturesOfSeededBattlesStayTheSame()
    {
        QFETCH(bool, incremental);
        QFETCH(PinnedScenario, scenario);
        QFETCH(QSize, client);
        QFETCH(QList<int>, steps);
        QFETCH(QList<quint64>, hashes);
        battle.reset();
        setDialogClientSize(client.width(), client.height());
        PictureHost host(steps, incremental);
        runBattle(pinnedScenario(scenario), seedOne(), &host);
        if (host.hashes != hashes)
            qInfo() << Qt::hex << Qt::showbase << host.hashes;
        QCOMPARE(host.hashes, hashes);
    }

private:
    // Aircraft of every kind and streak on a spiral that overlaps itself and
    // reaches past the map's edges, missiles among them, the SAM sectors on
    // either side of the seam; `shift` moves everything.
    void makeBusyScene(double shift)
    {
        battle->zrkM().readyMissiles = 0;
        battle->zrkM().sectorCentre = 3.1 + shift / 100;
        battle->zrkS().sectorCentre = -1.0 - shift / 50;
        for (int i = 0; i < 48; ++i) {
            const double a = i * 0.45;
            const double r = 40 + 11.0 * i;
            const double x = std::clamp(r * std::cos(a) + shift, -499.9, 499.9);
            const double y = std::clamp(r * std::sin(a) * 0.9 - shift, -419.9, 419.9);
            const bool interceptor = i % 3 == 0;
            Plane plane(field(), x, y, 0, interceptor, !interceptor && i % 2 == 1);
            plane.detectionStreak = i % 4;
            if (i % 11 == 5)
                plane.life = 0;
            field().addPlane(plane);
            const Point3 p(x + 3 * shift - 4, y + 2, 0);
            field().rockets.emplace_back(field(), nullptr, p, p + Point3(10, 0, 0), 5.0);
        }
        // A tight formation: each aircraft drawn over the one before.
        for (int i = 0; i < 8; ++i) {
            Plane plane(field(), 150 + 3.0 * i + shift, 100 - 2.0 * i, 0, i % 4 == 0, i % 2 == 1);
            plane.detectionStreak = i % 3;
            field().addPlane(plane);
        }
    }

    QImage draw(QRgb background = kWhite)
    {
        QImage image(700, 600, QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        GdiPainter dc(painter);
        drawScene(dc, dialogClientRect(), &field());
        painter.end();
        return image;
    }

    static bool blueNear(const QImage& image, int x, int y)
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (image.pixel(x + dx, y + dy) == kBlue)
                    return true;
        return false;
    }

    // 0 the protected object, 1 the defence airfield, 2 the bomber base,
    // 3 the fighter base.
    Point3 unitPosition(int unit)
    {
        switch (unit) {
        case 0: return battle->object().position;
        case 1: return battle->airfield().position;
        case 2: return battle->raid().bomberBase;
        default: return battle->raid().fighterBase;
        }
    }

    std::unique_ptr<BattleWorld> battle;
    Battlefield& field() { return battle->battlefield(); }
};

QTEST_MAIN(TestBattleScene)
#include "test_battle_scene.moc"
