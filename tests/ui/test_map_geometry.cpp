// The map area and the transforms between map coordinates and dialog pixels.

#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <thread>

// Checks the map rectangle, the conversions from map units to client pixels, and the scaling to
// device pixels against worked numbers. The transforms take only a coordinate or a length and read
// margins, client size and half extents from globals kept per thread, so a test must set these
// before it converts anything. Qt Test calls init() before each test function and each data row,
// which puts back the margins and the 700 x 600 client that the expected values rest on.
class TestMapGeometry : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A client area of 700 x 600 with the margins before measurement.
        resetMapMargins();
        setDialogClientSize(700, 600);
    }

    void marginsStartAtTheirInitialValues()
    {
        QCOMPARE(g_mapLeftMargin, 12);
        QCOMPARE(g_mapTopMargin, 12);
        QCOMPARE(g_mapRightMargin, 90);
        QCOMPARE(g_mapBottomMargin, 122);
        QCOMPARE(g_mapHalfWidth, 500);
        QCOMPARE(g_mapHalfHeight, 420);
    }

    void mapAreaOfTheExampleClient()
    {
        // The right and bottom margins are taken off the client size: 700 - 90 = 610 and 600 - 122
        // = 478. QRect built from two points includes both, so the last pixels are 609 and 477.
        QCOMPARE(mapArea(dialogClientRect()), QRect(QPoint(12, 12), QPoint(609, 477)));
    }

    void mapPointsFallOnTheirPixels_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("px");
        QTest::addColumn<double>("py");
        QTest::newRow("origin") << 0.0 << 0.0 << 311.0 << 245.0;
        QTest::newRow("top left corner") << -500.0 << 420.0 << 12.0 << 12.0;
        // The transform ends on 610 and 478, one past the last filled pixel, because it scales
        // over the full 598 x 466 extent.
        QTest::newRow("bottom right corner") << 500.0 << -420.0 << 610.0 << 478.0;
        // Map y grows upwards and pixel y downwards: 311 + 100 * 0.598 = 370.8, but 245 - 84 * 466
        // / 840 = 198.4.
        QTest::newRow("inside") << 100.0 << 84.0 << 370.8 << 198.4;
    }

    void mapPointsFallOnTheirPixels()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, px);
        QFETCH(double, py);
        QVERIFY(qAbs(mapToPixelX(x) - px) < 1e-9);
        QVERIFY(qAbs(mapToPixelY(y) - py) < 1e-9);
    }

    void scalesOfTheExampleClient()
    {
        QCOMPARE(mapToPixelLengthX(1), 598.0 / 1000.0);
        QCOMPARE(mapToPixelLengthY(1), 466.0 / 840.0);
        QVERIFY(qAbs(mapToPixelLengthY(1) - 0.5548) < 5e-5);
        // Lengths keep their sign and take no margin offset.
        QCOMPARE(mapToPixelLengthX(-250), -149.5);
    }

    void transformsFollowTheClientSize()
    {
        setDialogClientSize(1090, 964);
        // The margins stay fixed while the client grows: 1090 - 12 - 90 = 988 pixels of width, so
        // the centre is 12 + 494 = 506.
        QCOMPARE(mapToPixelX(0), 506.0);
        QCOMPARE(mapToPixelY(0), 427.0);
        QCOMPARE(mapToPixelLengthX(1000), 988.0);
        QCOMPARE(mapToPixelLengthY(840), 830.0);
    }

    void fillMapAreaWhitensExactlyTheMapArea()
    {
        QImage image(700, 600, QImage::Format_RGB32);
        const QRgb grey = qRgb(90, 90, 90);
        image.fill(grey);
        {
            // The inner block destroys the painter before the pixels are read, which ends painting
            // on the image.
            QPainter painter(&image);
            GdiPainter dc(painter);
            fillMapArea(dc, dialogClientRect());
        }
        const QRgb white = qRgb(255, 255, 255);
        QCOMPARE(image.pixel(12, 12), white);
        QCOMPARE(image.pixel(609, 477), white);
        QCOMPARE(image.pixel(11, 12), grey);
        QCOMPARE(image.pixel(12, 11), grey);
        QCOMPARE(image.pixel(610, 477), grey);
        QCOMPARE(image.pixel(609, 478), grey);
    }

    // The geometry in device pixels: every margin and the client size
    // scaled and rounded, the drawn sizes by the rounded ratio; at a whole
    // ratio each map point falls on the ratio times its logical pixel.
    void deviceGeometryScalesTheLogicalOne_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QList<int>>("expected");  // left, top, right, bottom, width, height, scale
        QTest::newRow("1") << 1.0 << QList<int>{12, 12, 90, 122, 700, 600, 1};
        QTest::newRow("2") << 2.0 << QList<int>{24, 24, 180, 244, 1400, 1200, 2};
        QTest::newRow("1.5") << 1.5 << QList<int>{18, 18, 135, 183, 1050, 900, 2};
        // Halves round up here: 90 * 1.25 = 112.5 gives 113 and 122 * 1.25 = 152.5 gives 153,
        // while the scale 1.25 rounds down to 1.
        QTest::newRow("1.25") << 1.25 << QList<int>{15, 15, 113, 153, 875, 750, 1};
    }

    void deviceGeometryScalesTheLogicalOne()
    {
        QFETCH(double, ratio);
        QFETCH(QList<int>, expected);
        const MapGeometryValues logical = currentMapGeometry();
        const MapGeometryValues device = atDevicePixelRatio(logical, ratio);
        QCOMPARE((QList<int>{device.left, device.top, device.right, device.bottom, device.clientWidth,
                             device.clientHeight, device.pixelScale}),
                 expected);
        // The half extents are map units, not pixels, so the ratio leaves them alone.
        QCOMPARE(device.halfWidth, 500);
        QCOMPARE(device.halfHeight, 420);
        if (ratio != 2.0)
            return;
        // The logical pixels have to be taken before the device geometry is applied, since the
        // same functions answer for whichever geometry is current.
        const double logicalX = mapToPixelX(-137.5);
        const double logicalY = mapToPixelY(311.25);
        applyMapGeometry(device);
        QCOMPARE(mapToPixelX(-137.5), 2 * logicalX);
        QCOMPARE(mapToPixelY(311.25), 2 * logicalY);
        QCOMPARE(mapToPixelLengthX(100), 2 * (598.0 / 1000) * 100);
        // Puts the logical geometry back, pixel scale included, so the doubled one does not stay
        // in this thread's globals.
        applyMapGeometry(logical);
        QVERIFY(currentMapGeometry() == logical);
    }

    // Each thread has its own geometry: another thread's change is not seen.
    void eachThreadHasItsOwnGeometry()
    {
        std::thread other([] {
            setDialogClientSize(1234, 999);
            g_mapPixelScale = 3;
        });
        // Joining first makes sure the other thread has finished its writes; otherwise the checks
        // could pass merely because it had not run yet.
        other.join();
        QCOMPARE(g_dialogClientWidth, 700);
        QCOMPARE(g_mapPixelScale, 1);
    }
};

QTEST_MAIN(TestMapGeometry)
#include "test_map_geometry.moc"
