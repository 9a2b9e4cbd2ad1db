// The time to draw one scene of the desktop program at its default window
// size, in the middle of a default battle.

#include "battle/BattleWorld.h"
#include "model/World.h"
#include "ui/BattleScene.h"
#include "ui/ZarnikDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

namespace {

// Simulated seconds played before the scene is drawn: the raid is in the air,
// the defence engages it.
constexpr double kSceneTime = 1500.0;

void BM_DrawScene(benchmark::State& state)
{
    // The dialog fixes the window size and the map margins as the program
    // does when it opens.
    CZarnikDlg dialog;
    resetScenarioDefaults();
    g_stepDelayMs = 0;
    {
        BattleWorld world(1);
        while (g_simTime < kSceneTime && g_radarAlive && g_objectAlive && !g_raidExhausted) {
            world.stepUnits();
            g_simTime += g_timeStep;
        }
        QImage image = newBattleImage();
        for (auto _ : state) {
            drawBattleImage(image);
            benchmark::DoNotOptimize(image.constBits());
        }
        state.SetLabel(std::to_string(image.width()) + "x" + std::to_string(image.height()) + " pixels, " +
                       std::to_string(g_planes.size()) + " aircraft");
    }
}
BENCHMARK(BM_DrawScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // No display is needed to draw into an image.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
