#include "ui/DialogBattleHost.h"

#include "battle/BattleRun.h"
#include "battle/StepDelay.h"
#include "ui/BattleScene.h"

#include <utility>

DialogBattleHost::DialogBattleHost(QObject* parent) : QObject(parent) {}

DialogBattleHost::~DialogBattleHost()
{
    stop_ = true;
    interruptStepDelays();
    if (thread_.joinable())
        thread_.join();
}

bool DialogBattleHost::start(std::uint32_t runSeed)
{
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    clearStepDelayInterrupt();
    stepsDrawn_ = 0;
    {
        std::lock_guard lock(mutex_);
        pending_ = Pending();
    }
    running_ = true;
    thread_ = std::thread([this, runSeed] {
        battleThreadProc(this, runSeed);
        post([](Pending& p) { p.finished = true; });
    });
    return true;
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
    if (!batch.frame.isNull())
        emit frameReady(batch.frame);
    if (batch.finished) {
        // The thread has handed over its last batch and is returning.
        if (thread_.joinable())
            thread_.join();
        running_ = false;
        emit runFinished();
    }
}

void DialogBattleHost::logLine(const std::string& text)
{
    QString line = QString::fromStdString(text);
    post([&line](Pending& p) { p.lines.append(std::move(line)); });
}

void DialogBattleHost::beginBattle() { scene_.emplace(); }

void DialogBattleHost::endBattle() { scene_.reset(); }

void DialogBattleHost::drawStep()
{
    if (scene_) {
        scene_->draw();
        // A copy of its own for the dialog: the next step draws on at once.
        QImage frame = scene_->image().copy();
        post([&frame](Pending& p) { p.frame = std::move(frame); });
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
