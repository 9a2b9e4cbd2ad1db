// The window's host of a run: stopping it cuts short the step delay, and the
// next run is paced again.

#include "model/World.h"
#include "ui/DialogBattleHost.h"
#include "ui/MapGeometry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Far beyond the test's timeout: a run that sits out one such delay fails.
constexpr int kEndlessDelayMs = 3'600'000;
constexpr int kFrameTimeoutMs = 20000;

}  // namespace

class TestDialogBattleHost : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        resetScenarioDefaults();
        resetMapMargins();
        setDialogClientSize(700, 600);
        g_repeatCount = 1;
        g_stepDelayMs = kEndlessDelayMs;
    }
    void cleanup() { resetScenarioDefaults(); }

    void stopDuringALongDelayEndsTheRunAtOnce()
    {
        DialogBattleHost host;
        QSignalSpy frames(&host, &DialogBattleHost::frameReady);
        QSignalSpy finished(&host, &DialogBattleHost::runFinished);
        QVERIFY(host.start(1));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, kFrameTimeoutMs);
        host.stop();
        QVERIFY(!host.isRunning());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(frames.count(), 1);
    }

    void aRunAfterAStopKeepsToItsDelay()
    {
        DialogBattleHost host;
        QSignalSpy frames(&host, &DialogBattleHost::frameReady);
        QVERIFY(host.start(1));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, kFrameTimeoutMs);
        host.stop();

        frames.clear();
        // The statistics of the stopped run emptied the lives; a new run
        // starts from the dialog's values, as the dialog gives them.
        g_initialLives = {500, 200, 600, 500, 200};
        QVERIFY(host.start(2));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, kFrameTimeoutMs);
        // Still waiting out its first delay: a run that ignored it would
        // have drawn many steps by now, or finished.
        QTest::qWait(200);
        QCOMPARE(frames.count(), 1);
        QVERIFY(host.isRunning());
        host.stop();
    }

    void destroyingTheHostDuringALongDelayEndsTheRun()
    {
        auto host = std::make_unique<DialogBattleHost>();
        QSignalSpy frames(host.get(), &DialogBattleHost::frameReady);
        QVERIFY(host->start(1));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, kFrameTimeoutMs);
        host.reset();  // joins the battle thread; it must not sit out the delay
    }
};

QTEST_MAIN(TestDialogBattleHost)
#include "test_dialog_battle_host.moc"
