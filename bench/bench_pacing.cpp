// The pace a run keeps at the speed trackbar's positions: steps per second
// achieved against the 1000 / delay that the speed box promises. One battle
// is played for a fixed number of steps (about a second and a half of wall
// time at every delay), by a host that draws nothing and, in a build with the
// window, by the desktop program's window, which draws and paints every step.

#include "battle/BattleHost.h"
#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "model/Scenario.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#ifdef ZARNIK_PACING_WITH_WINDOW
#include "ui/ZarnikDlg.h"

#include <QEventLoop>
#include <QSlider>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWallMsPerCase = 1500;
const int kDelaysMs[] = {1, 2, 5, 10, 20, 50, 100, 200};

int stepsFor(int delayMs) { return std::max(8, kWallMsPerCase / delayMs); }

// A host that only counts the steps and stops the battle after `limit`.
class CountingHost : public BattleHost {
public:
    explicit CountingHost(int limit) : limit_(limit) {}
    void logLine(const std::string&) override {}
    void drawStep(const Battlefield&) override { ++steps; }
    bool stopRequested() const override { return steps >= limit_; }
    int steps = 0;

private:
    int limit_;
};

void reportPace(benchmark::State& state, int delayMs, int steps, Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double achieved = steps / seconds;
    const double promised = 1000 / delayMs;  // as the speed box shows it
    state.SetIterationTime(seconds);
    state.counters["steps"] = steps;
    state.counters["box"] = promised;
    state.counters["steps/s"] = achieved;
    state.counters["achieved/box"] = achieved / promised;
}

void BM_PaceWithoutDrawing(benchmark::State& state)
{
    const int delayMs = static_cast<int>(state.range(0));
    const std::atomic<int> delay{delayMs};
    BattleSettings settings;
    settings.seed = 1;
    settings.stepDelayMs = &delay;
    for (auto _ : state) {
        CountingHost host(stepsFor(delayMs));
        const Clock::time_point start = Clock::now();
        runBattle(Scenario{}, settings, &host);
        reportPace(state, delayMs, host.steps, Clock::now() - start);
    }
}

#ifdef ZARNIK_PACING_WITH_WINDOW
// The desktop program's window, shown (off screen), its speed trackbar set to
// the delay: every step drawn, handed to the dialog's thread and painted.
void BM_PaceOfTheWindow(benchmark::State& state)
{
    const int delayMs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CZarnikDlg dialog;
        dialog.show();
        dialog.findChild<QSlider*>(QStringLiteral("speedTrackbar"))->setValue(delayMs);
        const int steps = stepsFor(delayMs);
        dialog.setStepLimit(steps);
        dialog.setRunSeed(1);
        QEventLoop loop;
        QObject::connect(&dialog, &CZarnikDlg::runFinished, &loop, &QEventLoop::quit);
        const Clock::time_point start = Clock::now();
        dialog.OnStart();
        loop.exec();
        reportPace(state, delayMs, steps, Clock::now() - start);
    }
}
#endif

void registerPacing()
{
    for (int delay : kDelaysMs) {
        benchmark::RegisterBenchmark("BM_PaceWithoutDrawing", BM_PaceWithoutDrawing)
            ->Arg(delay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
#ifdef ZARNIK_PACING_WITH_WINDOW
    for (int delay : kDelaysMs) {
        benchmark::RegisterBenchmark("BM_PaceOfTheWindow", BM_PaceOfTheWindow)
            ->Arg(delay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    registerPacing();
#ifdef ZARNIK_PACING_WITH_WINDOW
    return runBenchmarksWithWidgets(argc, argv);
#else
    return runBenchmarks(argc, argv);
#endif
}
