// What the raid bombs and what a bomb does.

#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

namespace {

// The defended units that bombs can reach: registry indexes 0..4.
constexpr int kTargetCount = 5;

bool unitStands(const World& world, int index) { return world.objects[static_cast<std::size_t>(index)]->life > 0; }

// A unit can come out of the draw when it has a share of [0, 1], or when it
// is unit 0, which the running sum reaches at a draw of exactly 0.
bool canBeDrawn(const World& world, int index) { return index == 0 || world.targetProbabilities[index] > 0.0; }

}  // namespace

Point3 targetPosition(const World& world, int index)
{
    // The defended units never move: where each stands is where it was built.
    const int unit = index >= kObjectIndex && index < kAirfieldIndex ? index : kAirfieldIndex;
    return world.objects[static_cast<std::size_t>(unit)]->position;
}

int targetIndexAt(const World& world, Point3 point)
{
    for (int i = 0; i < kAirfieldIndex; ++i) {
        if (point == targetPosition(world, i))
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
            if (unitStands(world_, i) && canBeDrawn(world_, i)) {
                reachable = true;
                break;
            }
        }
        if (!reachable)
            return noTargetPoint;

        const double x = world_.random.uniformRandom();
        double sum = 0.0;
        int i = 0;
        for (; i < kTargetCount - 1; ++i) {
            sum += world_.targetProbabilities[i];
            if (sum >= x)
                break;
        }
        if (unitStands(world_, i))
            return targetPosition(world_, i);
    }
}

void AtackAirdrom::dropBomb(Point3 point)
{
    const int k = targetIndexAt(world_, point);
    if (k == kObjectIndex)
        world_.counters.bombDropsOnObject += 1;
    Object& unit = *world_.objects[static_cast<std::size_t>(k)];
    const double before = unit.life;
    const double u = world_.random.uniformRandom();
    unit.life = unit.life - u * bombParameters.maxDamage;
    const double after = unit.life;
    world_.log.timed("(Модуль налёта) Бомба сброшена. Ущерб: %f. Жизнь до: %f после: %f", before - after, before, after);
    if (!(after > 0)) {
        switch (k) {
        case kObjectIndex:
            world_.log.reportObjectDestroyed();
            break;
        case kRadarIndex:
            world_.log.reportRadarDestroyed();
            break;
        case kZrkMIndex:
            world_.log.reportZrkDestroyed(true, static_cast<const ZRK&>(unit).channels);
            break;
        case kZrkSIndex:
            world_.log.reportZrkDestroyed(false, static_cast<const ZRK&>(unit).channels);
            break;
        default:
            world_.log.reportAirfieldDestroyed();
            break;
        }
    }
}
