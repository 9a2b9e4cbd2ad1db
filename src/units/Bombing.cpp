// What the raid bombs and what a bomb does.

#include "units/BattleLog.h"
#include "model/Random.h"
#include "model/World.h"
#include "units/AtackAirdrom.h"
#include "units/ZRK.h"

namespace {

// The defended units that bombs can reach: registry indexes 0..4.
constexpr int kTargetCount = 5;

bool unitStands(int index) { return g_objects[static_cast<std::size_t>(index)]->life > 0; }

// A unit can come out of the draw when it has a share of [0, 1], or when it
// is unit 0, which the running sum reaches at a draw of exactly 0.
bool canBeDrawn(int index) { return index == 0 || g_targetProbabilities[index] > 0.0; }

}  // namespace

Point3 targetPosition(int index)
{
    // The defended units never move: where each stands is where it was built.
    const int unit = index >= kObjectIndex && index < kAirfieldIndex ? index : kAirfieldIndex;
    return g_objects[static_cast<std::size_t>(unit)]->position;
}

int targetIndexAt(Point3 point)
{
    for (int i = 0; i < kAirfieldIndex; ++i) {
        if (point == targetPosition(i))
            return i;
    }
    return kAirfieldIndex;
}

Point3 AtackAirdrom::chooseTarget()
{
    for (;;) {
        // Draw only while some standing unit can be drawn at all: the radar
        // alone, with no share of the draw, would keep it going for ever.
        bool reachable = false;
        for (int i = 0; i < kTargetCount; ++i) {
            if (unitStands(i) && canBeDrawn(i)) {
                reachable = true;
                break;
            }
        }
        if (!reachable)
            return noTargetPoint;

        const double x = uniformRandom();
        double sum = 0.0;
        int i = 0;
        for (; i < kTargetCount - 1; ++i) {
            sum += g_targetProbabilities[i];
            if (sum >= x)
                break;
        }
        if (unitStands(i))
            return targetPosition(i);
    }
}

void AtackAirdrom::dropBomb(Point3 point)
{
    const int k = targetIndexAt(point);
    if (k == kObjectIndex)
        g_bombDropsOnObject += 1;
    Object& unit = *g_objects[static_cast<std::size_t>(k)];
    const double before = unit.life;
    const double u = uniformRandom();
    unit.life = unit.life - u * bombParameters.maxDamage;
    const double after = unit.life;
    logTimed("(Модуль налёта) Бомба сброшена. Ущерб: %f. Жизнь до: %f после: %f", before - after, before, after);
    if (!(after > 0)) {
        switch (k) {
        case kObjectIndex:
            reportObjectDestroyed();
            break;
        case kRadarIndex:
            reportRadarDestroyed();
            break;
        case kZrkMIndex:
            reportZrkDestroyed(true, static_cast<const ZRK&>(unit).channels);
            break;
        case kZrkSIndex:
            reportZrkDestroyed(false, static_cast<const ZRK&>(unit).channels);
            break;
        default:
            reportAirfieldDestroyed();
            break;
        }
    }
}
