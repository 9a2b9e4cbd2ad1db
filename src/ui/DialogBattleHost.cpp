#include "ui/DialogBattleHost.h"

#include "battle/BattleRun.h"
#include "battle/StepDelay.h"
#include "model/World.h"
#include "ui/BattleScene.h"
#include "ui/DialogRun.h"

#include <utility>

DialogBattleHost::DialogBattleHost(QObject* parent) : QObject(parent) {}

DialogBattleHost::~DialogBattleHost()
{
    stop_ = true;
    interruptStepDelays();
    if (thread_.joinable())
        thread_.join();
}

bool DialogBattleHost::start(std::uint32_t runSeed, std::uint64_t firstBattle)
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
    const long long count = g_repeatCount;
    // A run cut at a step limit (for a screenshot) ends with its last step.
    const bool statisticsWhenStopped = stepLimit_ < 0;
    thread_ = std::thread([this, runSeed, firstBattle, count, statisticsWhenStopped] {
        DialogRunResult result = playDialogRun(*this, runSeed, firstBattle, count, statisticsWhenStopped);
        post([&result](Pending& p) {
            p.finished = true;
            p.result = std::move(result);
        });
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
    if (!batch.frame.isNull())
        emit frameReady(batch.frame);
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

void DialogBattleHost::beginBattle()
{
    image_ = newBattleImage();
    const int k = ++battlesBegun_;
    post([k](Pending& p) { p.battle = k; });
}

void DialogBattleHost::endBattle() { image_ = QImage(); }

void DialogBattleHost::drawStep()
{
    if (!image_.isNull()) {
        drawBattleImage(image_);
        // A copy of its own for the dialog: the next step draws on at once.
        QImage frame = image_.copy();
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
