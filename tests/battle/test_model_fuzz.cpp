// Random models drawn from the whole of the parameter table: every battle
// plays without a crash, a NaN or a broken invariant of the world.

#include "battle/BattleRun.h"
#include "battle/WorldInvariants.h"
#include "model/ParameterTable.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/RecordingHost.h"
#include "units/Plane.h"
#include "units/Rocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

// Each figure independently: its default, an end of its range, or a value
// drawn anywhere in the range. Counts stay at kMostAircraft at most and are
// drawn evenly on a log scale: a raid of hundreds of bombers that take off
// at every step fills the radar's assignment with hundreds of rows, and a
// few such battles would take all of the test's time (one such battle is
// played on its own below).
constexpr double kMostAircraft = 60;

ModelParameters randomModel(std::mt19937& generator)
{
    ModelParameters model;
    for (const ModelParameter& p : modelParameters()) {
        const int pick = std::uniform_int_distribution<int>(0, 19)(generator);
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
        const double most = p.integer ? std::min(p.maximum, std::max(kMostAircraft, p.defaultValue())) : p.maximum;
        double v = p.defaultValue();
        if (pick < 2)
            v = p.minimum;
        else if (pick < 3)
            v = most;
        else if (pick < 11 && p.integer)
            v = std::floor(p.minimum + std::pow(most - p.minimum + 1.0, u) - 1.0);
        else if (pick < 11)
            v = p.minimum + u * (p.maximum - p.minimum);
        p.set(model, std::min(v, most));
    }
    return model;
}

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

class ModelFuzzTest : public ::testing::Test {};

}  // namespace

TEST_F(ModelFuzzTest, RandomModelsPlayWithoutNaNOrABrokenInvariant)
{
    std::mt19937 generator(17);
    // The debug build checks the invariants after every step and runs
    // unoptimised under the sanitizers: fewer, shorter battles there.
#ifdef ZARNIK_CHECK_INVARIANTS
    constexpr int kBattles = 100;
    constexpr long long kMaxSteps = 600;
#else
    constexpr int kBattles = 300;
    constexpr long long kMaxSteps = 2000;
#endif
    int ended = 0;
    for (int k = 0; k < kBattles; ++k) {
        Scenario scenario;
        scenario.model = randomModel(generator);
        RecordingHost host;
        std::string firstBreak;
        host.onStep = [&](Battlefield& world, int step) {
            if (!firstBreak.empty())
                return;
            std::vector<std::string> broken = worldInvariantViolations(world);
            for (const Plane& p : world.planes)
                if (!finite(p.position) || !finite(p.destination) || !finite(p.direction) || std::isnan(p.fuel))
                    broken.push_back("aircraft " + std::to_string(p.id) + " has a coordinate that is not finite");
            for (const Rocket& r : world.rockets)
                if (!finite(r.position) || !finite(r.velocity))
                    broken.push_back("a missile has a coordinate that is not finite");
            for (const Object* o : world.objects)
                if (std::isnan(o->life))
                    broken.push_back("a unit's life is NaN");
            if (!broken.empty()) {
                firstBreak = "step " + std::to_string(step) + ":";
                for (const std::string& b : broken)
                    firstBreak += " " + b + ";";
            }
        };
        BattleSettings settings;
        settings.seed = static_cast<std::uint32_t>(1000 + k);
        settings.maxSteps = kMaxSteps;
        const BattleRecord record = runBattle(scenario, settings, &host);
        std::string changed;
        for (const ModelParameter* p : changedParameters(scenario.model))
            changed += std::string(" --set ") + p->name + "=" + p->format(p->value(scenario.model));
        EXPECT_EQ(firstBreak, "") << "battle " << k << ":" << changed;
        EXPECT_TRUE(record.completed);
        for (const std::string& line : host.lines) {
            EXPECT_EQ(line.find("nan"), std::string::npos) << line << "\n" << changed;
            EXPECT_EQ(line.find("inf"), std::string::npos) << line << "\n" << changed;
        }
        ended += !record.cut && !record.stalled;
        if (HasFailure())
            break;
    }
    // Most random models still end their battles within the step limit.
    EXPECT_GT(ended, kBattles / 4);
}

TEST_F(ModelFuzzTest, TheLargestRaidAgainstTheLargestDefencePlays)
{
    Scenario scenario;
    for (const char* name : {"raid.bombers", "raid.escorts", "airfield.interceptors", "zrk-m.channels", "zrk-s.channels"}) {
        const ModelParameter& p = *findModelParameter(name);
        p.set(scenario.model, p.maximum);
    }
    scenario.model.raid.bomberLaunchInterval = 0;
    scenario.model.raid.escortLaunchInterval = 0;
    RecordingHost host;
    std::string firstBreak;
    host.onStep = [&](Battlefield& world, int step) {
        if (firstBreak.empty() && !worldInvariantViolations(world).empty())
            firstBreak = "step " + std::to_string(step);
    };
    BattleSettings settings;
    settings.seed = 5;
    settings.maxSteps = 200;
    const BattleRecord record = runBattle(scenario, settings, &host);
    EXPECT_TRUE(record.completed);
    EXPECT_EQ(firstBreak, "");
    EXPECT_GT(host.steps, 0);
}
