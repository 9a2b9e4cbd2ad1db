// The time to draw one scene of the desktop program at its default window
// size, in the middle of a default battle: as the battle thread draws a step
// (BattleScene, which redraws only what moves), drawn whole, and with a fixed
// item changed at every step. And every step of a whole default battle drawn
// both ways, which shows how often the fixed items change in a real battle.

#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "battle/EndCheck.h"
#include "model/Scenario.h"
#include "ui/BattleScene.h"
#include "ui/ZarnikDlg.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <optional>

namespace {

// Simulated seconds played before the scene is drawn: the raid is in the air,
// the defence engages it.
constexpr double kSceneTime = 1500.0;

std::string sceneLabel(const QImage& image, const BattleWorld& world)
{
    return std::to_string(image.width()) + "x" + std::to_string(image.height()) + " pixels, " +
           std::to_string(world.battlefield().planes.size()) + " aircraft";
}

// Plays the default battle up to kSceneTime and calls `measure` there.
template <typename Measure>
void atMidBattle(Measure measure)
{
    // The dialog fixes the window size and the map margins as the program
    // does when it opens.
    CZarnikDlg dialog;
    BattleWorld world(Scenario{}, 1);
    Battlefield& field = world.battlefield();
    while (field.simTime < kSceneTime && field.radarAlive && field.objectAlive && !field.raidExhausted) {
        world.stepUnits();
        field.simTime += field.timeStep;
    }
    measure(world);
}

void BM_DrawScene(benchmark::State& state)
{
    atMidBattle([&](BattleWorld& world) {
        BattleScene scene;
        for (auto _ : state) {
            scene.draw(&world.battlefield());
            benchmark::DoNotOptimize(scene.image().constBits());
        }
        state.SetLabel(sceneLabel(scene.image(), world));
    });
}
BENCHMARK(BM_DrawScene)->Unit(benchmark::kMicrosecond);

void BM_DrawSceneWhole(benchmark::State& state)
{
    atMidBattle([&](BattleWorld& world) {
        QImage image = newBattleImage();
        for (auto _ : state) {
            drawBattleImage(image, &world.battlefield());
            benchmark::DoNotOptimize(image.constBits());
        }
        state.SetLabel(sceneLabel(image, world));
    });
}
BENCHMARK(BM_DrawSceneWhole)->Unit(benchmark::kMicrosecond);

// The worst case of BattleScene: a SAM site's readiness flips at every step,
// so its sector changes colour and the fixed items are drawn again each time.
void BM_DrawSceneFixedItemChanging(benchmark::State& state)
{
    atMidBattle([&](BattleWorld& world) {
        BattleScene scene;
        const int ready = world.zrkM().readyMissiles;
        bool flip = false;
        for (auto _ : state) {
            world.zrkM().readyMissiles = flip ? 0 : std::max(1, ready);
            flip = !flip;
            scene.draw(&world.battlefield());
            benchmark::DoNotOptimize(scene.image().constBits());
        }
        world.zrkM().readyMissiles = ready;
        state.SetLabel(sceneLabel(scene.image(), world));
    });
}
BENCHMARK(BM_DrawSceneFixedItemChanging)->Unit(benchmark::kMicrosecond);

// Every step of the default battle of seed 1, played and drawn: 0 draws
// whole, 1 with BattleScene. Per step, the battle's own step included.
void BM_DrawEveryStepOfABattle(benchmark::State& state)
{
    const bool incremental = state.range(0) == 1;
    CZarnikDlg dialog;
    std::int64_t steps = 0;
    for (auto _ : state) {
        BattleWorld world(Scenario{}, 1);
        std::optional<BattleScene> scene;
        QImage image;
        if (incremental)
            scene.emplace();
        else
            image = newBattleImage();
        Battlefield& field = world.battlefield();
        while (!isBattleOver(field)) {
            world.stepUnits();
            if (incremental)
                scene->draw(&field);
            else
                drawBattleImage(image, &field);
            field.simTime += field.timeStep;
            ++steps;
        }
    }
    // Seconds per step, shown with an SI prefix (u: microseconds).
    state.counters["s/step"] = benchmark::Counter(static_cast<double>(steps),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawEveryStepOfABattle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithWidgets(argc, argv); }
