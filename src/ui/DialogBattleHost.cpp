#include "ui/DialogBattleHost.h"

#include "battle/BattleRun.h"
#include "battle/StepDelay.h"
#include "ui/BattleScene.h"

#include <cstring>
#include <utility>

DialogBattleHost::DialogBattleHost(QObject* parent) : QObject(parent) {}

DialogBattleHost::~DialogBattleHost()
{
    stop_ = true;
    interruptStepDelays();
    if (thread_.joinable())
        thread_.join();
}

bool DialogBattleHost::start(const Scenario& scenario, long long battles, std::uint32_t runSeed,
                             std::uint64_t firstBattle)
{
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    clearStepDelayInterrupt();
    stepsDrawn_ = 0;
    battlesBegun_ = 0;
    {
        std::lock_guard lock(mutex_);
        pending_ = Pending();
    }
    running_ = true;
    // Without a geometry from the dialog, the starting thread's.
    startGeometry_ = currentMapGeometry();
    RunSettings settings;
    settings.runSeed = runSeed;
    settings.firstBattle = firstBattle;
    settings.battles = battles;
    settings.maxSteps = maxSteps_;
    settings.stepDelayMs = &stepDelayMs_;
    // A run cut at a step limit (for a screenshot) ends with its last step.
    settings.statisticsWhenStopped = stepLimit_ < 0;
    // The thread plays its own copy: the dialog may change its scenario
    // while the run goes on.
    thread_ = std::thread([this, scenario, settings] {
        takeMapGeometry();
        RunResult result = playRun(scenario, settings, *this);
        post([&result](Pending& p) {
            p.finished = true;
            p.result = std::move(result);
        });
    });
    return true;
}

void DialogBattleHost::setMapGeometry(const MapGeometryValues& geometry)
{
    std::lock_guard lock(geometryMutex_);
    geometry_ = geometry;
}

void DialogBattleHost::takeMapGeometry()
{
    MapGeometryValues g;
    {
        std::lock_guard lock(geometryMutex_);
        g = geometry_.value_or(startGeometry_);
    }
    applyMapGeometry(g);
}

void DialogBattleHost::stop()
{
    stop_ = true;
    // Even at the slowest speed the battle thread ends at once.
    interruptStepDelays();
    if (thread_.joinable())
        thread_.join();
    deliver();
}

void DialogBattleHost::requestStop()
{
    stop_ = true;
    // The stop control takes effect at once, even at the slowest speed.
    interruptStepDelays();
}

template <typename Change>
void DialogBattleHost::post(Change change)
{
    bool mustPost = false;
    {
        std::lock_guard lock(mutex_);
        change(pending_);
        mustPost = !deliveryPosted_;
        deliveryPosted_ = true;
    }
    // The queued call is dropped if this object is gone by then.
    if (mustPost)
        QMetaObject::invokeMethod(this, &DialogBattleHost::deliver, Qt::QueuedConnection);
}

void DialogBattleHost::deliver()
{
    Pending batch;
    {
        std::lock_guard lock(mutex_);
        batch = std::exchange(pending_, Pending());
        deliveryPosted_ = false;
    }
    if (!batch.lines.isEmpty())
        emit linesAdded(batch.lines);
    if (batch.lives)
        emit livesChanged(*batch.lives);
    if (batch.battle > 0)
        emit battleStarted(batch.battle);
    if (!batch.frame.isNull()) {
        frameGeometry_ = batch.frameGeometry;
        QRegion changed;
        for (const QRect& r : batch.changed)
            changed += r;
        emit frameReady(batch.frame, changed);
    }
    if (batch.finished) {
        // The thread has handed over its last batch and is returning.
        if (thread_.joinable())
            thread_.join();
        running_ = false;
        lastRun_ = std::move(batch.result);
        emit runFinished();
    }
}

void DialogBattleHost::logLine(const std::string& text)
{
    QString line = QString::fromStdString(text);
    post([&line](Pending& p) { p.lines.append(std::move(line)); });
}

namespace {

// Beyond this many rectangles a list of changes is cheaper as one rectangle.
constexpr std::size_t kMaxChangedRects = 64;

void addChanges(std::vector<QRect>& list, const std::vector<QRect>& changes, const QRect& whole)
{
    if (list.size() + changes.size() > kMaxChangedRects) {
        list.assign(1, whole);
        return;
    }
    list.insert(list.end(), changes.begin(), changes.end());
}

}  // namespace

void DialogBattleHost::beginBattle()
{
    takeMapGeometry();
    scene_.emplace();
    const int k = ++battlesBegun_;
    post([k](Pending& p) { p.battle = k; });
}

void DialogBattleHost::endBattle() { scene_.reset(); }

void DialogBattleHost::updateFrame()
{
    const QImage& picture = scene_->image();
    const QRect whole = picture.rect();
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i].size() != picture.size()) {
            frames_[i] = QImage(picture.size(), picture.format());
            frameLag_[i].assign(1, whole);
        } else {
            addChanges(frameLag_[i], scene_->changed(), whole);
        }
    }
    QImage& frame = frames_[nextFrame_];
    for (const QRect& r : frameLag_[nextFrame_]) {
        const std::size_t offset = static_cast<std::size_t>(r.left()) * sizeof(QRgb);
        const std::size_t bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(frame.scanLine(y) + offset, picture.constScanLine(y) + offset, bytes);
    }
    frameLag_[nextFrame_].clear();

    QImage handed = frame;  // shared, not copied
    const MapGeometryValues geometry = currentMapGeometry();
    post([&](Pending& p) {
        p.frame = std::move(handed);
        p.frameGeometry = geometry;
        addChanges(p.changed, scene_->changed(), whole);
    });
    nextFrame_ = 1 - nextFrame_;
}

void DialogBattleHost::drawStep(const Battlefield& field)
{
    if (scene_) {
        takeMapGeometry();
        scene_->draw(&field);
        updateFrame();
    }
    stepsDrawn_.fetch_add(1);
}

void DialogBattleHost::showLives(const Lives& lives)
{
    post([&lives](Pending& p) { p.lives = lives; });
}

bool DialogBattleHost::stopRequested() const
{
    if (stop_.load())
        return true;
    return stepLimit_ >= 0 && stepsDrawn_.load() >= stepLimit_;
}
