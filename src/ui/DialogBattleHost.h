#pragma once

#include "battle/BattleHost.h"
#include "model/Scenario.h"
#include "ui/BattleScene.h"
#include "battle/BattleRun.h"
#include "ui/MapGeometry.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The window's side of a run: starts the battle thread and is its host.
//
// The battle thread draws every step into a scene of its own and hands a
// frame of it (shared, with the region that changed), the lives and the new
// log lines over by value. They wait in one pending batch; the first addition
// to an empty batch posts one delivery to the dialog's thread, which takes the
// whole batch and emits it.
// So the battle thread never waits on the dialog, no line is lost, doubled or
// reordered, and a slow dialog sees only the newest picture and lives.
// Nothing done on the battle thread touches a widget.
class DialogBattleHost : public QObject, public BattleHost {
    Q_OBJECT
public:
    explicit DialogBattleHost(QObject* parent = nullptr);
    // Stops a run in progress and waits for the battle thread to end.
    ~DialogBattleHost() override;

    // --- the dialog's thread ----------------------------------------------
    // Starts a run of `battles` battles of `scenario` with the run seed, the
    // first of them battle `firstBattle` of that seed; false, and nothing
    // happens, while a run is in progress.
    bool start(const Scenario& scenario, long long battles, std::uint32_t runSeed, std::uint64_t firstBattle = 0);
    // Milliseconds the battle waits after each step; the run in progress
    // takes a new value at its next step.
    void setStepDelay(int ms) { stepDelayMs_.store(ms, std::memory_order_relaxed); }
    int stepDelay() const { return stepDelayMs_.load(std::memory_order_relaxed); }
    // From start() until the delivery that reports the end of the run.
    bool isRunning() const { return running_; }
    // Asks the run to stop at its next step, cutting short the step delay,
    // waits for the thread to end and delivers what is still pending.
    void stop();
    // Asks the run to stop at its next step and returns at once; the run
    // writes the statistics of its completed battles and reports its end.
    void requestStop();
    // What the last run that ended played, once its end has been delivered.
    const RunResult& lastRun() const { return lastRun_; }
    // With a limit, the run stops once that many steps have been drawn.
    void setStepLimit(int steps) { stepLimit_ = steps; }
    // Battles of the next runs still going after `steps` steps are cut
    // (0: no limit).
    void setMaxSteps(long long steps) { maxSteps_ = steps; }
    long long maxSteps() const { return maxSteps_; }
    // The map geometry the battle thread draws with from its next step on
    // (the window's, in device pixels). Until it is first set, a run draws
    // with the geometry of the thread that starts it.
    void setMapGeometry(const MapGeometryValues& geometry);
    // The geometry the frame delivered last was drawn with.
    const MapGeometryValues& frameGeometry() const { return frameGeometry_; }

    // --- the battle thread --------------------------------------------------
    void logLine(const std::string& text) override;
    void beginBattle() override;
    void endBattle() override;
    void drawStep(const Battlefield& field) override;
    void showLives(const Lives& lives) override;
    bool stopRequested() const override;

signals:
    void linesAdded(const QStringList& lines);
    void livesChanged(Lives lives);
    // The newest picture, and where it differs from the one emitted before.
    void frameReady(const QImage& frame, const QRegion& changed);
    // Battle k (1 for the first of the run) has begun.
    void battleStarted(int k);
    // The battle thread has ended; emitted after everything it handed over.
    void runFinished();

private:
    struct Pending {
        QStringList lines;
        std::optional<Lives> lives;
        QImage frame;
        MapGeometryValues frameGeometry;  // what the frame was drawn with
        std::vector<QRect> changed;  // since the frame delivered before
        int battle = 0;  // the newest battle begun, 0 for none since the last delivery
        bool finished = false;
        RunResult result;  // with finished
    };

    // Runs `change` on the pending batch and posts a delivery if none is due.
    template <typename Change>
    void post(Change change);
    void deliver();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> stepsDrawn_{0};
    std::atomic<int> stepDelayMs_{1};
    int battlesBegun_ = 0;  // the battle thread's own count
    int stepLimit_ = -1;  // written before the thread starts
    long long maxSteps_ = 0;  // likewise
    bool running_ = false;
    RunResult lastRun_;
    MapGeometryValues frameGeometry_;
    // Takes the newest geometry the dialog has set (the battle thread).
    void takeMapGeometry();
    std::mutex geometryMutex_;
    std::optional<MapGeometryValues> geometry_;  // set by the dialog's thread
    MapGeometryValues startGeometry_;  // written before the thread starts

    // The battle thread draws into a scene of its own and brings two frames
    // up to date with it in turn, copying only where they lag behind: the
    // dialog holds the frame handed over before, so the other one is free
    // (if both are held, Qt's sharing copies it rather than change it).
    void updateFrame();
    std::optional<BattleScene> scene_;
    std::array<QImage, 2> frames_;
    std::array<std::vector<QRect>, 2> frameLag_;  // where each frame is behind the scene
    std::size_t nextFrame_ = 0;

    std::mutex mutex_;
    Pending pending_;
    bool deliveryPosted_ = false;
};
