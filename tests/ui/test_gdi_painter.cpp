// The device-context drawing rules the map and the icons are drawn with.

#include "ui/GdiPainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kPen = qRgb(255, 0, 0);
const QRgb kBrush = qRgb(0, 0, 255);

// Draws on a white 100 x 60 image with a red pen and a blue brush.
QImage drawn(const std::function<void(GdiPainter&)>& draw)
{
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    GdiPainter dc(painter);
    dc.selectPen(QColor(255, 0, 0));
    dc.selectBrush(QColor(0, 0, 255));
    draw(dc);
    painter.end();
    return image;
}

struct PixelCase {
    int x;
    int y;
    QRgb colour;
};

void checkPixels(const QImage& image, std::initializer_list<PixelCase> cases)
{
    for (const PixelCase& c : cases) {
        const QString where = QStringLiteral("pixel (%1, %2)").arg(c.x).arg(c.y);
        QVERIFY2(image.pixel(c.x, c.y) == c.colour, qPrintable(where));
    }
}

}  // namespace

class TestGdiPainter : public QObject {
    Q_OBJECT
private slots:
    void startsWithBlackPenAndWhiteBrush()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        QPainter painter(&image);
        GdiPainter dc(painter);
        QCOMPARE(dc.pen(), QColor(0, 0, 0));
        QCOMPARE(dc.brush(), QColor(255, 255, 255));
        QCOMPARE(dc.selectPen(QColor(1, 2, 3)), QColor(0, 0, 0));
        QCOMPARE(dc.selectPen(QColor(0, 0, 0)), QColor(1, 2, 3));
    }

    void guardsPutBackWhatTheyReplaced()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        QPainter painter(&image);
        GdiPainter dc(painter);
        {
            SelectedPen pen(dc, QColor(9, 9, 9));
            SelectedBrush brush(dc, QColor(8, 8, 8));
            QCOMPARE(dc.pen(), QColor(9, 9, 9));
            QCOMPARE(dc.brush(), QColor(8, 8, 8));
        }
        QCOMPARE(dc.pen(), QColor(0, 0, 0));
        QCOMPARE(dc.brush(), QColor(255, 255, 255));
    }

    void rectangleLeavesOutTheRightAndBottomEdges()
    {
        const QImage image = drawn([](GdiPainter& dc) { dc.rectangle(10, 10, 20, 16); });
        checkPixels(image, {{10, 10, kPen}, {19, 10, kPen}, {10, 15, kPen}, {19, 15, kPen}, {14, 12, kBrush},
                            {20, 12, kWhite}, {14, 16, kWhite}, {9, 12, kWhite}, {14, 9, kWhite}});
    }

    void rectangleTakesItsCornersInEitherOrder()
    {
        const QImage a = drawn([](GdiPainter& dc) { dc.rectangle(10, 10, 20, 16); });
        const QImage b = drawn([](GdiPainter& dc) { dc.rectangle(20, 16, 10, 10); });
        QCOMPARE(a, b);
    }

    void ellipseStaysInsideItsBox()
    {
        const QImage image = drawn([](GdiPainter& dc) { dc.ellipse(10, 10, 30, 24); });
        // Outline at the middle of each side, interior filled, corners left.
        checkPixels(image, {{10, 17, kPen}, {29, 17, kPen}, {20, 10, kPen}, {20, 23, kPen}, {20, 17, kBrush},
                            {10, 10, kWhite}, {29, 23, kWhite}, {30, 17, kWhite}, {20, 24, kWhite}});
    }

    void fillRectAndSetPixelUseTheirOwnColour()
    {
        const QImage image = drawn([](GdiPainter& dc) {
            dc.fillRect(5, 5, 8, 7, QColor(0, 255, 0));
            dc.setPixel(50, 40, QColor(0, 255, 255));
        });
        const QRgb green = qRgb(0, 255, 0);
        checkPixels(image, {{5, 5, green}, {7, 6, green}, {8, 6, kWhite}, {7, 7, kWhite},
                            {50, 40, qRgb(0, 255, 255)}, {51, 40, kWhite}, {50, 41, kWhite}});
    }

    void lineToLeavesOutTheEndPixel()
    {
        const QImage image = drawn([](GdiPainter& dc) {
            dc.moveTo(10, 5);
            dc.lineTo(20, 5);   // horizontal
            dc.moveTo(30, 10);
            dc.lineTo(30, 20);  // vertical, downwards
            dc.moveTo(40, 30);
            dc.lineTo(40, 20);  // vertical, upwards
            dc.moveTo(50, 10);
            dc.lineTo(56, 16);  // diagonal
            dc.moveTo(70, 30);
            dc.lineTo(64, 24);  // diagonal, up and left
            dc.moveTo(90, 5);
            dc.lineTo(80, 5);   // horizontal, leftwards
        });
        checkPixels(image, {{10, 5, kPen}, {19, 5, kPen}, {20, 5, kWhite},
                            {30, 10, kPen}, {30, 19, kPen}, {30, 20, kWhite},
                            {40, 30, kPen}, {40, 21, kPen}, {40, 20, kWhite},
                            {50, 10, kPen}, {55, 15, kPen}, {56, 16, kWhite},
                            {70, 30, kPen}, {65, 25, kPen}, {64, 24, kWhite},
                            {90, 5, kPen}, {81, 5, kPen}, {80, 5, kWhite}});
    }

    void lineToContinuesFromItsEnd()
    {
        const QImage image = drawn([](GdiPainter& dc) {
            dc.moveTo(10, 40);
            dc.lineTo(20, 40);
            dc.lineTo(20, 50);
        });
        checkPixels(image, {{10, 40, kPen}, {20, 40, kPen}, {20, 49, kPen}, {20, 50, kWhite}});
    }

    // A pie runs counter-clockwise on the screen from its first radial to its
    // second: right-then-up is the upper right quarter, up-then-right the
    // other three.
    void pieRunsCounterClockwiseFromTheFirstRadial_data()
    {
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<bool>("upperRight");
        QTest::addColumn<bool>("upperLeft");
        QTest::addColumn<bool>("lowerLeft");
        QTest::addColumn<bool>("lowerRight");
        QTest::newRow("right to up") << QPoint(60, 20) << QPoint(20, 0) << true << false << false << false;
        QTest::newRow("up to right") << QPoint(20, 0) << QPoint(60, 20) << false << true << true << true;
        QTest::newRow("left to right") << QPoint(0, 20) << QPoint(60, 20) << false << false << true << true;
        QTest::newRow("far radial points") << QPoint(95, 20) << QPoint(20, -30) << true << false << false << false;
    }

    void pieRunsCounterClockwiseFromTheFirstRadial()
    {
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        QFETCH(bool, upperRight);
        QFETCH(bool, upperLeft);
        QFETCH(bool, lowerLeft);
        QFETCH(bool, lowerRight);
        // A circle of radius 20 around (20.5, 20.5).
        const QImage image = drawn([&](GdiPainter& dc) {
            dc.pie(0, 0, 41, 41, first.x(), first.y(), second.x(), second.y());
        });
        auto filled = [&](int x, int y) { return image.pixel(x, y) == kBrush; };
        QCOMPARE(filled(30, 10), upperRight);
        QCOMPARE(filled(10, 10), upperLeft);
        QCOMPARE(filled(10, 30), lowerLeft);
        QCOMPARE(filled(30, 30), lowerRight);
    }

    // On a flat ellipse the radials keep their directions: a sector of 0 to
    // 48 degrees around (40.5, 10.5) holds a point at 35 degrees and not one
    // at 72 (an angle taken as the ellipse's parameter would cut at 16).
    void pieRadialsKeepTheirDirectionOnAnEllipse()
    {
        const QImage image = drawn([](GdiPainter& dc) { dc.pie(0, 0, 81, 21, 60, 10, 50, 0); });
        QCOMPARE(image.pixel(44, 8), kBrush);
        QCOMPARE(image.pixel(42, 6), kWhite);
        QCOMPARE(image.pixel(40, 14), kWhite);
    }

    void arcWithOneRadialPointIsTheWholeEllipseUnfilled()
    {
        const QImage image = drawn([](GdiPainter& dc) { dc.arc(10, 10, 51, 51, 30, 30, 30, 30); });
        checkPixels(image, {{10, 30, kPen}, {50, 30, kPen}, {30, 10, kPen}, {30, 50, kPen}, {30, 30, kWhite},
                            {51, 30, kWhite}, {30, 51, kWhite}});
    }

    void arcDrawsOnlyFromTheFirstRadialToTheSecond()
    {
        // The upper half: from the right, counter-clockwise, to the left.
        const QImage image = drawn([](GdiPainter& dc) { dc.arc(10, 10, 51, 51, 60, 30, 0, 30); });
        QCOMPARE(image.pixel(30, 10), kPen);
        QCOMPARE(image.pixel(30, 50), kWhite);
        QCOMPARE(image.pixel(30, 30), kWhite);
    }
};

QTEST_MAIN(TestGdiPainter)
#include "test_gdi_painter.moc"
