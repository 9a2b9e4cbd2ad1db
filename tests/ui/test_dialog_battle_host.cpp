// The window's host of a run: the frames it hands to the dialog, and
// stopping it, which cuts short the step delay; the next run is paced again.

#include "battle/BattleRun.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "ui/BattleScene.h"
#include "ui/DialogBattleHost.h"
#include "ui/MapGeometry.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Far beyond the test's timeout: a run that sits out one such delay fails.
constexpr int kEndlessDelayMs = 3'600'000;
constexpr int kFrameTimeoutMs = 20000;

QByteArray pictureHash(const QImage& image)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                    image.width() * static_cast<int>(sizeof(QRgb))));
    return hash.result();
}

// The picture after each of the first `steps` steps of battle 0 of a run,
// each drawn whole.
class ReferenceHost : public BattleHost {
public:
    explicit ReferenceHost(int steps) : steps_(steps) {}
    void logLine(const std::string&) override {}
    void beginBattle() override { image_ = newBattleImage(); }
    void drawStep(const Battlefield& field) override
    {
        drawBattleImage(image_, &field);
        hashes.push_back(pictureHash(image_));
    }
    bool stopRequested() const override { return static_cast<int>(hashes.size()) >= steps_; }
    std::vector<QByteArray> hashes;

private:
    int steps_;
    QImage image_;
};

constexpr int kCheckedSteps = 400;
constexpr std::uint32_t kRunSeed = 3;

// Starts a run of one default battle on `host`, which waits kEndlessDelayMs
// after every step unless the test gave it a delay of its own.
bool startOneBattle(DialogBattleHost& host, std::uint32_t runSeed, std::optional<int> delayMs = std::nullopt)
{
    host.setStepDelay(delayMs.value_or(kEndlessDelayMs));
    return host.start(Scenario{}, 1, runSeed);
}

}  // namespace

class TestDialogBattleHost : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        resetMapMargins();
        setDialogClientSize(700, 600);
    }

    // Every frame handed over is the picture of a step, in order, the last
    // one that of the last step; outside its changed region it equals the
    // frame before. Whether the dialog keeps the frames or lets them go.
    void framesAreTheStepsPictures_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("keepFrames");
        QTest::newRow("no delay: steps run ahead of the dialog") << 0 << false;
        QTest::newRow("no delay, every frame kept") << 0 << true;
        QTest::newRow("1 ms: about a frame a step") << 1 << false;
        QTest::newRow("1 ms, every frame kept") << 1 << true;
    }

    void framesAreTheStepsPictures()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, keepFrames);
        ReferenceHost reference(kCheckedSteps);
        BattleSettings settings;
        settings.seed = battleSeed(kRunSeed, 0);
        runBattle(Scenario{}, settings, &reference);
        QCOMPARE(static_cast<int>(reference.hashes.size()), kCheckedSteps);

        DialogBattleHost host;
        host.setStepLimit(kCheckedSteps);
        std::vector<std::pair<QImage, QByteArray>> kept;
        QImage previous;
        std::size_t matched = 0;  // reference steps passed so far
        int frames = 0;
        int outsideChanges = 0;
        bool inOrder = true;
        QObject::connect(&host, &DialogBattleHost::frameReady, [&](const QImage& frame, const QRegion& changed) {
            ++frames;
            const QByteArray h = pictureHash(frame);
            if (keepFrames)
                kept.emplace_back(frame, h);
            while (matched < reference.hashes.size() && reference.hashes[matched] != h)
                ++matched;
            if (matched == reference.hashes.size())
                inOrder = false;
            if (!previous.isNull()) {
                const auto rowBytes = static_cast<std::size_t>(frame.width()) * sizeof(QRgb);
                for (int y = 0; y < frame.height(); ++y) {
                    const auto* was = reinterpret_cast<const QRgb*>(previous.constScanLine(y));
                    const auto* is = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                    if (std::memcmp(was, is, rowBytes) == 0)
                        continue;
                    for (int x = 0; x < frame.width(); ++x)
                        outsideChanges += was[x] != is[x] && !changed.contains(QPoint(x, y));
                }
            }
            previous = frame.copy();
        });
        QSignalSpy finished(&host, &DialogBattleHost::runFinished);
        QVERIFY(startOneBattle(host, kRunSeed, delayMs));
        QVERIFY(finished.wait(kFrameTimeoutMs));

        // Without a delay the steps may all be played before the dialog takes
        // its first frame, as on a busy machine: then it gets only the last.
        if (delayMs > 0)
            QVERIFY(frames > 1);
        QVERIFY(frames >= 1);
        QVERIFY(inOrder);
        QCOMPARE(matched, reference.hashes.size() - 1);  // the last frame is the last step
        QCOMPARE(outsideChanges, 0);
        // Frames kept by the dialog were never drawn over.
        for (const auto& [frame, hash] : kept)
            QCOMPARE(pictureHash(frame), hash);
    }

    void stopDuringALongDelayEndsTheRunAtOnce()
    {
        DialogBattleHost host;
        QSignalSpy frames(&host, &DialogBattleHost::frameReady);
        QSignalSpy finished(&host, &DialogBattleHost::runFinished);
        QVERIFY(startOneBattle(host, 1));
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
        QVERIFY(startOneBattle(host, 1));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, kFrameTimeoutMs);
        host.stop();

        frames.clear();
        QVERIFY(startOneBattle(host, 2));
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
        QVERIFY(startOneBattle(*host, 1));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, kFrameTimeoutMs);
        host.reset();  // joins the battle thread; it must not sit out the delay
    }
};

QTEST_MAIN(TestDialogBattleHost)
#include "test_dialog_battle_host.moc"
