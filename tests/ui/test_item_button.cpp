// The placement buttons: placing at a map point, reading the point back,
// dragging, and the icons drawn over whatever lies beneath.

#include "model/World.h"
#include "ui/MapGeometry.h"
#include "ui/PlacementButtons.h"

#include <cmath>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0, 0, 255);

std::unique_ptr<CItemButton> makeButton(const QString& kind)
{
    if (kind == u"object")
        return std::make_unique<CObjectButton>();
    if (kind == u"ZRK-M")
        return std::make_unique<CMCZRKButton>();
    if (kind == u"ZRK-S")
        return std::make_unique<CSCZRKButton>();
    if (kind == u"fighter base")
        return std::make_unique<CFAIRButton>();
    if (kind == u"bomber base")
        return std::make_unique<CBAIRButton>();
    return std::make_unique<CAIRButton>();
}

// What the user sees of a button: its window over a parent painted in
// `background` (the map or the battle's picture, in the dialog).
QImage shownIcon(CItemButton& button, double x, double y, QRgb background)
{
    QWidget host;
    host.resize(700, 600);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(background));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    button.CreateAt(x, y, &host);
    host.show();
    const QImage image = host.grab(button.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    button.setParent(nullptr);
    return image;
}

}  // namespace

class TestItemButton : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        resetMapMargins();
        setDialogClientSize(700, 600);
        parent = std::make_unique<QWidget>();
        parent->resize(700, 600);
        parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
    }

    void cleanup() { parent.reset(); }

    void theBaseButtonIsAHundredPixelsSquareAndNotDragging()
    {
        CItemButton button;
        QCOMPARE(button.buttonWidth(), 100);
        QCOMPARE(button.buttonHeight(), 100);
        QVERIFY(!button.isDragging());
    }

    // Each button is created centred on its map point and reads it back up
    // to the rounding of one pixel.
    void createdAtAMapPointReadsItBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("object at its start") << "object" << 16 << 30.0 << 20.0;
        QTest::newRow("ZRK-M at its start") << "ZRK-M" << 50 << -100.0 << 50.0;
        QTest::newRow("ZRK-S at its start") << "ZRK-S" << 50 << -150.0 << 20.0;
        QTest::newRow("fighter base at its start") << "fighter base" << 16 << -400.0 << 40.0;
        QTest::newRow("bomber base at its start") << "bomber base" << 16 << -400.0 << 20.0;
        QTest::newRow("airfield at its start") << "airfield" << 16 << 30.0 << -60.0;
        QTest::newRow("origin") << "object" << 16 << 0.0 << 0.0;
        QTest::newRow("fractional") << "ZRK-S" << 50 << -37.3 << 12.9;
        QTest::newRow("near a corner") << "airfield" << 16 << 495.0 << -415.0;
    }

    // A point beyond the map area puts the button at the area's edge, as
    // near the point as it can stand, pointing at it; it reads back the
    // exact point, and one pixel away its pixel.
    void offMapPointStandsAtTheMapsEdge_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QPoint>("corner");  // top-left, -1 for "as the point gives"
        QTest::addColumn<QPointF>("direction");
        // The map area is (12, 12) to (610, 478) exclusive.
        QTest::newRow("beyond the top right corner") << "object" << 560.0 << 450.0 << QPoint(594, 12)
                                                     << QPointF(1, -1);
        QTest::newRow("far left") << "ZRK-M" << -90000.0 << 0.0 << QPoint(12, -1) << QPointF(-1, 0);
        QTest::newRow("below") << "airfield" << 0.0 << -430.0 << QPoint(-1, 462) << QPointF(0, 1);
    }

    void offMapPointStandsAtTheMapsEdge()
    {
        QFETCH(QString, kind);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QPoint, corner);
        QFETCH(QPointF, direction);
        auto button = makeButton(kind);
        button->CreateAt(x, y, parent.get());
        QVERIFY(button->isOffMapMarker());
        const int size = button->width();
        QCOMPARE(button->x(), corner.x() >= 0 ? corner.x() : static_cast<int>(mapToPixelX(x) - size / 2));
        QCOMPARE(button->y(), corner.y() >= 0 ? corner.y() : static_cast<int>(mapToPixelY(y) - size / 2));
        const QPointF d = button->offMapDirection();
        QVERIFY(QPointF::dotProduct(d, direction) > 0);
        QVERIFY(qAbs(std::hypot(d.x(), d.y()) - 1) < 1e-9);
        QCOMPARE(button->GetMapX(), x);
        QCOMPARE(button->GetMapY(), y);
        button->move(button->pos() + QPoint(0, 1));
        QVERIFY(button->GetMapY() > -420 && button->GetMapY() < 420);
        // Placed on the map again, it is an icon like any other.
        button->placeAt(0, 0);
        QVERIFY(!button->isOffMapMarker());
    }

    void createdAtAMapPointReadsItBack()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(double, x);
        QFETCH(double, y);
        auto button = makeButton(kind);
        button->CreateAt(x, y, parent.get());
        QCOMPARE(button->size(), QSize(size, size));
        QCOMPARE(button->parentWidget(), parent.get());
        QVERIFY(button->isVisible());
        // The window's top-left corner: the centre pixel less half the size.
        QCOMPARE(button->x(), static_cast<int>(mapToPixelX(x) - size / 2));
        QCOMPARE(button->y(), static_cast<int>(mapToPixelY(y) - size / 2));
        // Standing where it was placed, it reads back exactly that point.
        QVERIFY(button->standsWherePlaced());
        QCOMPARE(button->GetMapX(), x);
        QCOMPARE(button->GetMapY(), y);
        // One pixel away it reads its pixel, within a pixel of the point.
        button->move(button->pos() + QPoint(1, 0));
        QVERIFY(!button->standsWherePlaced());
        QVERIFY(button->GetMapX() != x);
        QVERIFY(qAbs(button->GetMapX() - x) <= 2 / mapToPixelLengthX(1));
        QVERIFY(qAbs(button->GetMapY() - y) <= 1 / mapToPixelLengthY(1));
        // Back on its pixel it is where it was set again.
        button->move(button->pos() - QPoint(1, 0));
        QCOMPARE(button->GetMapX(), x);
        QCOMPARE(button->GetMapY(), y);
    }

    // Placing again, after a drag, gives the exact point back; the drag
    // itself gives the pixel's point.
    void placingAfterADragReadsTheNewPointExactly()
    {
        CMCZRKButton button;
        button.CreateAt(-100, 50, parent.get());
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(25, 25));
        QTest::mouseMove(&button, QPoint(40, 19));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 19));
        const double pixelX = (button.x() - mapToPixelX(0) + 25) / mapToPixelLengthX(1);
        QCOMPARE(button.GetMapX(), pixelX);
        button.placeAt(-37.25, 12.125);
        QCOMPARE(button.GetMapX(), -37.25);
        QCOMPARE(button.GetMapY(), 12.125);
        QCOMPARE(button.x(), static_cast<int>(mapToPixelX(-37.25) - 25));
    }

    void readOutFollowsTheWindow()
    {
        CObjectButton button;
        button.CreateAt(30, 20, parent.get());
        button.move(button.x() - 1, button.y());
        const double x = button.GetMapX();
        const double y = button.GetMapY();
        // Up the screen is up the map; each pixel is 1 / scale map units.
        button.move(button.x() + 10, button.y() - 10);
        QVERIFY(qAbs(button.GetMapX() - (x + 10 / mapToPixelLengthX(1))) < 1e-9);
        QVERIFY(qAbs(button.GetMapY() - (y + 10 / mapToPixelLengthY(1))) < 1e-9);
        // Outside the dialog it still reads a point, off the map.
        button.move(690, -30);
        QVERIFY(button.GetMapX() > 500);
        QVERIFY(button.GetMapY() > 420);
    }

    // Pressing the left button and moving by (5, -3) moves the button by
    // (5, -3); without a press, after the release or with another button
    // nothing moves.
    void dragMovesTheButtonWithThePointer_data()
    {
        QTest::addColumn<int>("pressed");  // 0 none, 1 left, 2 right
        QTest::addColumn<bool>("releaseFirst");
        QTest::addColumn<QPoint>("expectedShift");
        QTest::newRow("left button held") << 1 << false << QPoint(5, -3);
        QTest::newRow("no button") << 0 << false << QPoint(0, 0);
        QTest::newRow("left button released") << 1 << true << QPoint(0, 0);
        QTest::newRow("right button held") << 2 << false << QPoint(0, 0);
    }

    void dragMovesTheButtonWithThePointer()
    {
        QFETCH(int, pressed);
        QFETCH(bool, releaseFirst);
        QFETCH(QPoint, expectedShift);
        CMCZRKButton button;
        button.CreateAt(-100, 50, parent.get());
        const QPoint start = button.pos();
        const QPoint grab(20, 30);
        const Qt::MouseButton which = pressed == 2 ? Qt::RightButton : Qt::LeftButton;
        if (pressed != 0)
            QTest::mousePress(&button, which, {}, grab);
        if (releaseFirst)
            QTest::mouseRelease(&button, which, {}, grab);
        QTest::mouseMove(&button, grab + QPoint(5, -3));
        QCOMPARE(button.pos(), start + expectedShift);
        if (pressed != 0 && !releaseFirst)
            QTest::mouseRelease(&button, which, {}, grab);
        QVERIFY(!button.isDragging());
    }

    // The grab point stays under the pointer through a drag in several moves,
    // and the release ends it.
    void dragInSeveralMovesKeepsTheGrabPointUnderThePointer()
    {
        CObjectButton button;
        button.CreateAt(30, 20, parent.get());
        const QPoint start = button.pos();
        const QPoint grab(4, 11);
        QTest::mousePress(&button, Qt::LeftButton, {}, grab);
        QVERIFY(button.isDragging());
        QPoint pointer = start + grab;  // in the parent's coordinates
        for (const QPoint& step : {QPoint(7, 0), QPoint(0, 9), QPoint(-20, -4)}) {
            pointer += step;
            QTest::mouseMove(&button, button.mapFromParent(pointer));
            QCOMPARE(button.pos() + grab, pointer);
        }
        QTest::mouseRelease(&button, Qt::LeftButton, {}, button.mapFromParent(pointer));
        QVERIFY(!button.isDragging());
        QTest::mouseMove(&button, button.mapFromParent(pointer + QPoint(30, 30)));
        QCOMPARE(button.pos() + grab, pointer);
    }

    // However far the pointer goes, the button stays whole inside its
    // parent (the dialog's client area, 700 x 600 here), where it can be
    // grabbed again; each drag that moves it is announced once.
    void dragKeepsTheButtonInsideItsParent_data()
    {
        QTest::addColumn<QPoint>("pointerShift");
        QTest::addColumn<QPoint>("expectedTopLeft");  // -1: the unclamped value
        QTest::newRow("far left") << QPoint(-2000, 0) << QPoint(0, -1);
        QTest::newRow("far up") << QPoint(0, -2000) << QPoint(-1, 0);
        QTest::newRow("far right") << QPoint(2000, 0) << QPoint(650, -1);
        QTest::newRow("far down") << QPoint(0, 2000) << QPoint(-1, 550);
        QTest::newRow("off a corner") << QPoint(3000, -3000) << QPoint(650, 0);
        QTest::newRow("inside") << QPoint(-30, 40) << QPoint(-1, -1);
    }

    void dragKeepsTheButtonInsideItsParent()
    {
        QFETCH(QPoint, pointerShift);
        QFETCH(QPoint, expectedTopLeft);
        CMCZRKButton button;
        button.CreateAt(-100, 50, parent.get());
        const QPoint start = button.pos();
        QSignalSpy dragged(&button, &CItemButton::dragged);
        const QPoint grab(20, 30);
        QTest::mousePress(&button, Qt::LeftButton, {}, grab);
        QTest::mouseMove(&button, grab + pointerShift);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, grab + pointerShift);
        const QPoint expected(expectedTopLeft.x() < 0 ? start.x() + pointerShift.x() : expectedTopLeft.x(),
                              expectedTopLeft.y() < 0 ? start.y() + pointerShift.y() : expectedTopLeft.y());
        QCOMPARE(button.pos(), expected);
        QCOMPARE(dragged.count(), 1);
        // Pushing further against the edge moves nothing and says nothing.
        QTest::mousePress(&button, Qt::LeftButton, {}, grab);
        QTest::mouseMove(&button, grab + (pointerShift.x() == -30 ? QPoint(0, 0) : pointerShift));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, grab);
        QCOMPARE(button.pos(), expected);
        QCOMPARE(dragged.count(), 1);
    }

    void iconsArePaintedOnWhite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRgb>("pen");
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<int>("k");  // half-size of the circle or square
        QTest::newRow("object") << "object" << qRgb(255, 0, 255) << kBlue << 4;
        QTest::newRow("fighter base") << "fighter base" << qRgb(255, 0, 0) << qRgb(100, 0, 0) << 3;
        QTest::newRow("bomber base") << "bomber base" << qRgb(255, 0, 0) << qRgb(100, 0, 0) << 4;
        QTest::newRow("airfield") << "airfield" << kBlue << qRgb(0, 0, 0) << 4;
    }

    void iconsArePaintedOnWhite()
    {
        QFETCH(QString, kind);
        QFETCH(QRgb, pen);
        QFETCH(QRgb, fill);
        QFETCH(int, k);
        auto button = makeButton(kind);
        const QImage icon = shownIcon(*button, 0, 0, kWhite);
        // Centred on (8, 8) of the 16 x 16 button.
        QCOMPARE(icon.pixel(8, 8), fill);
        QCOMPARE(icon.pixel(8 - k, 8), pen);
        QCOMPARE(icon.pixel(8 + k, 8), kWhite);
        QCOMPARE(icon.pixel(0, 0), kWhite);
        QCOMPARE(icon.pixel(15, 15), kWhite);
    }

    // Around its shape a button shows what lies beneath it: no square of its
    // own hides the battle's picture.
    void iconsPaintOnlyTheirShape_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPoint>("inside");   // a pixel of the shape
        QTest::addColumn<QPoint>("outside");  // a pixel of the window beside it
        QTest::newRow("object") << "object" << QPoint(8, 8) << QPoint(1, 1);
        QTest::newRow("fighter base") << "fighter base" << QPoint(8, 8) << QPoint(14, 2);
        QTest::newRow("bomber base") << "bomber base" << QPoint(8, 8) << QPoint(2, 14);
        QTest::newRow("airfield") << "airfield" << QPoint(8, 8) << QPoint(15, 15);
        QTest::newRow("ZRK-M") << "ZRK-M" << QPoint(35, 25) << QPoint(3, 3);
        QTest::newRow("ZRK-S") << "ZRK-S" << QPoint(35, 25) << QPoint(10, 45);
    }

    void iconsPaintOnlyTheirShape()
    {
        QFETCH(QString, kind);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        const QRgb green = qRgb(0, 128, 0);
        auto button = makeButton(kind);
        const QImage icon = shownIcon(*button, 0, 0, green);
        QCOMPARE(icon.pixel(outside), green);
        QVERIFY(icon.pixel(inside) != green);
    }

    // Over a battle's picture a SAM site's sector is an outline: what lies
    // inside it shows through; the other icons stay as they are.
    void samSectorsAreOutlinesOverABattle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPoint>("inSector");
        QTest::addColumn<QRgb>("filled");
        QTest::newRow("ZRK-M") << "ZRK-M" << QPoint(40, 25) << kWhite;
        QTest::newRow("ZRK-S") << "ZRK-S" << QPoint(40, 25) << kBlue;
        QTest::newRow("object") << "object" << QPoint(8, 8) << kBlue;
    }

    void samSectorsAreOutlinesOverABattle()
    {
        QFETCH(QString, kind);
        QFETCH(QPoint, inSector);
        QFETCH(QRgb, filled);
        const QRgb green = qRgb(0, 128, 0);
        auto button = makeButton(kind);
        QCOMPARE(shownIcon(*button, 0, 0, green).pixel(inSector), filled);
        button->setOverBattlePicture(true);
        const QRgb over = shownIcon(*button, 0, 0, green).pixel(inSector);
        QCOMPARE(over, kind == u"object" ? filled : green);
    }

    // Both sectors open to the right, about the axis: ZRK-M's filled white,
    // ZRK-S's filled blue and narrower. (At this scale both ranges reach
    // beyond the 50 x 50 window.)
    void samIconsShowTheirSectorToTheRight()
    {
        CMCZRKButton m;
        CSCZRKButton s;
        const QImage mi = shownIcon(m, 0, 0, kWhite);
        const QImage si = shownIcon(s, 0, 0, kWhite);
        const QRgb red = qRgb(255, 0, 0);

        // The pixel 15 pixels from the centre (25, 25), at an angle up the screen.
        auto point = [](double degrees) {
            const double a = degrees * 3.14159 / 180;
            return QPoint(25 + static_cast<int>(15 * std::cos(a)), 25 - static_cast<int>(15 * std::sin(a)));
        };
        auto at = [&](const QImage& icon, double degrees) { return icon.pixel(point(degrees)); };
        // The angle from the axis, upwards or downwards, at which the red edge
        // comes within a pixel.
        auto edge = [&](const QImage& icon, double direction) {
            for (double d = 0; d <= 90; d += 0.5) {
                const QPoint p = point(direction * d);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (icon.pixel(p.x() + dx, p.y() + dy) == red)
                            return d;
            }
            return 1000.0;
        };
        for (double direction : {1.0, -1.0}) {
            const double mEdge = edge(mi, direction);
            const double sEdge = edge(si, direction);
            QVERIFY2(mEdge > sEdge, qPrintable(QStringLiteral("%1 vs %2").arg(mEdge).arg(sEdge)));
            QVERIFY(sEdge > 33 && mEdge < 60);
            QCOMPARE(at(mi, direction * 20), kWhite);
            QCOMPARE(at(si, direction * 20), kBlue);
            QCOMPARE(at(si, direction * 75), kWhite);
        }
        // Nothing opens to the left, beyond the small circle.
        for (const QImage* icon : {&mi, &si}) {
            QCOMPARE(icon->pixel(10, 25), kWhite);
            QCOMPARE(icon->pixel(21, 25), red);
        }
    }

private:
    std::unique_ptr<QWidget> parent;
};

QTEST_MAIN(TestItemButton)
#include "test_item_button.moc"
