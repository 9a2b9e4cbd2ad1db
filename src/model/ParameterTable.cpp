#include "model/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The field of a ModelParameters that an entry reads and writes.
#define REAL(path) [](ModelParameters& m) -> double* { return &m.path; }, nullptr
#define WHOLE(path) nullptr, [](ModelParameters& m) -> int* { return &m.path; }

// A step is 2 s and a point counts as reached closer than 10: an aircraft
// faster than 10 per second can fly past every point it heads for.
constexpr const char* kSpeedBounds =
    "above 0; below 10, since a 2 s step must stay shorter than twice the 10 map units at which a point counts "
    "as reached";
constexpr const char* kShareBounds = "a probability";
constexpr const char* kTimeBounds = "not negative; a day at most";
constexpr const char* kDistanceBounds = "not negative; far beyond the map's 500";
constexpr const char* kCountBounds = "not negative; a thousand at most keeps a battle within minutes";
constexpr const char* kKillDistanceBounds = "above 0, since distances are divided by it";

constexpr double kDay = 86400.0;
constexpr double kFar = 100000.0;

const ModelParameter kTable[] = {
    // --- the raid ---------------------------------------------------------------
    {"raid.bombers", "", true, 0, 1000, kCountBounds, "bombers of the raid", WHOLE(raid.bombers)},
    {"raid.escorts", "", true, 0, 1000, kCountBounds, "escort fighters of the raid", WHOLE(raid.escorts)},
    {"raid.escorts-per-bomber", "", true, 1, 20,
     "at least one slot in a group's formation ring; 20 slots fill the ring's 10 map units",
     "escort take-offs owed to every bomber take-off, and formation slots per group",
     WHOLE(raid.escortsPerBomber)},
    {"raid.bomber-interval", "s", false, 0, kDay, kTimeBounds, "shortest time between two bomber take-offs",
     REAL(raid.bomberLaunchInterval)},
    {"raid.escort-interval", "s", false, 0, kDay, kTimeBounds, "shortest time between two escort take-offs",
     REAL(raid.escortLaunchInterval)},
    {"raid.bomber-speed", "map units/s", false, 0.01, 9.5, kSpeedBounds,
     "bombers' speed, which escorts in formation keep to", REAL(raid.bomberSpeed)},
    {"raid.bomber-ground-time", "s", false, 0, kDay, kTimeBounds,
     "time a landed bomber stays on the ground before its next sortie", REAL(raid.bomberGroundTime)},
    {"raid.threat-range", "map units", false, 0, kFar, kDistanceBounds,
     "a group forgets the interceptors that shot at it once they are farther than this from its bomber",
     REAL(raid.threatRange)},
    // --- the escorts -------------------------------------------------------------
    {"escort.speed", "map units/s", false, 0.01, 9.5, kSpeedBounds, "escort fighters' speed out of formation",
     REAL(escort.speed)},
    {"escort.ground-time", "s", false, 0, kDay, kTimeBounds,
     "time a landed escort stays on the ground before it takes off again", REAL(escort.groundTime)},
    {"escort.ammunition", "rounds", true, 0, 1000, kCountBounds, "rounds of an escort (and a bomber) per sortie",
     WHOLE(escort.ammunition)},
    {"escort.reload-steps", "steps", true, 0, 1000, kCountBounds, "steps between two shots of an escort",
     WHOLE(escort.reloadSteps)},
    {"escort.kill-probability", "", false, 0, 1, kShareBounds, "an escort's chance to kill with a shot from 0",
     REAL(escort.killProbability)},
    {"escort.kill-distance", "map units", false, 0.1, kFar, kKillDistanceBounds,
     "distance from which an escort's shot can no longer kill", REAL(escort.killDistance)},
    {"escort.engage-range", "map units", false, 0, kFar, kDistanceBounds,
     "an escort chases a threat to its group nearer than this", REAL(escort.engageRange)},
    {"escort.leash", "map units", false, 0, kFar, kDistanceBounds,
     "an escort breaks off a chase that leads farther than this from its bomber", REAL(escort.leash)},
    {"escort.lock-range", "map units", false, 0, kFar, kDistanceBounds, "an escort opens fire nearer than this",
     REAL(escort.lockRange)},
    {"escort.firing-range", "map units", false, 0, kFar, kDistanceBounds,
     "an escort keeps firing while nearer than this", REAL(escort.firingRange)},
    // --- the bomb ------------------------------------------------------------------
    {"bomb.max-damage", "life", false, 0, 1e6, "not negative; beyond any life a unit starts with",
     "largest damage of one bomb; the damage is uniform below it", REAL(bomb.maxDamage)},
    // --- the radar -----------------------------------------------------------------
    {"radar.range", "map units", false, 0, kFar, kDistanceBounds, "detection range around the origin",
     REAL(radar.range)},
    {"radar.sightings", "steps", true, 1, 1000, "at least the one sighting that finds it; at most 1000",
     "consecutive sightings before an aircraft is offered to the defence", WHOLE(radar.sightings)},
    {"radar.sam-aim-sigma", "map units", false, 0, 1000, "not negative; far beyond any site's kill radius",
     "standard deviation per axis of the radar's error in a SAM site's designation", REAL(radar.samAimSigma)},
    {"radar.interceptor-kill-probability", "", false, 0, 1, kShareBounds,
     "an interceptor's chance to kill as the radar's ratings count it", REAL(radar.interceptorKillProbability)},
    // --- the SAM sites -------------------------------------------------------------
#define ZRK_PARAMETERS(site, member)                                                                           \
    {site ".channels", "", true, 0, 100, "not negative; a hundred guidance channels at most",                  \
     "guidance channels: missiles in flight at once", WHOLE(member.channels)},                                 \
        {site ".max-range", "map units", false, 0, kFar, kDistanceBounds, "outer edge of the firing zone",     \
         REAL(member.maxRange)},                                                                               \
        {site ".min-range", "map units", false, 0, kFar, kDistanceBounds, "inner edge of the firing zone",     \
         REAL(member.minRange)},                                                                               \
        {site ".sector", "degrees", false, 0, 360, "a turn at most", "width of the turning firing sector",     \
         REAL(member.sectorWidth)},                                                                            \
        {site ".refire", "", true, 0, 1, "1 or 0", "1: a miss is followed at once by a second shot",           \
         WHOLE(member.refire)},                                                                                \
        {site ".missile-speed", "map units/s", false, 0.01, 10000, "above 0; a missile's flight is divided by it", \
         "missile speed", REAL(member.missileSpeed)},                                                          \
        {site ".kill-probability", "", false, 0, 1, kShareBounds, "a perfectly aimed missile's chance to kill", \
         REAL(member.maxKillProbability)},                                                                     \
        {site ".kill-radius", "map units", false, 0.001, 1000, kKillDistanceBounds,                            \
         "aim error at which the kill chance falls to 0", REAL(member.killRadius)},                            \
        {site ".reload-period", "s", false, 0, kDay, kTimeBounds, "time between two reloads of the launchers", \
         REAL(member.reloadPeriod)},                                                                           \
        {site ".stock", "missiles", true, 0, 1000000, "not negative; a million at most",                       \
         "missiles in reserve beside those on the launchers at the start", WHOLE(member.missileStock)},       \
        {site ".aim-sigma", "map units", false, 0, 1000, "not negative; far beyond the kill radius",           \
         "standard deviation per axis of the site's own aiming error", REAL(member.aimSigma)}
    ZRK_PARAMETERS("zrk-m", zrkM),
    ZRK_PARAMETERS("zrk-s", zrkS),
#undef ZRK_PARAMETERS
    // --- the defence airfield ------------------------------------------------------
    {"airfield.interceptors", "", true, 0, 1000, kCountBounds, "interceptors of the defence airfield",
     WHOLE(airfield.interceptors)},
    {"airfield.speed", "map units/s", false, 0.01, 9.5, kSpeedBounds, "interceptors' speed", REAL(airfield.speed)},
    {"airfield.fuel", "10 map units", false, 0, kFar, "not negative; far beyond the map",
     "an interceptor's full tank, as its range in tens of map units", REAL(airfield.fuel)},
    {"airfield.refuel", "10 map units/step", false, 0.01, kFar,
     "above 0, or a landed interceptor would never be ready again", "fuel taken on per step on the ground",
     REAL(airfield.refuelPerStep)},
    {"airfield.ammunition", "rounds", true, 0, 1000, kCountBounds, "rounds of an interceptor per sortie",
     WHOLE(airfield.ammunition)},
    {"airfield.reload-steps", "steps", true, 0, 1000, kCountBounds, "steps between two shots of an interceptor",
     WHOLE(airfield.reloadSteps)},
    {"airfield.kill-probability", "", false, 0, 1, kShareBounds,
     "an interceptor's chance to kill with a shot from 0", REAL(airfield.killProbability)},
    {"airfield.kill-distance", "map units", false, 0.1, kFar, kKillDistanceBounds,
     "distance from which an interceptor's shot can no longer kill", REAL(airfield.killDistance)},
    {"airfield.firing-range", "map units", false, 0, kFar, kDistanceBounds,
     "an interceptor fights its target nearer than this", REAL(airfield.firingRange)},
    {"airfield.dogfight-pace", "", false, 0, 1, "a share of the step's flight",
     "share of a step's flight an interceptor makes while it fights", REAL(airfield.dogfightPace)},
};

#undef REAL
#undef WHOLE

std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

double ModelParameter::value(const ModelParameters& model) const
{
    // The accessors take a mutable model; reading through them changes nothing.
    auto& m = const_cast<ModelParameters&>(model);
    return realField ? *realField(m) : static_cast<double>(*intField(m));
}

void ModelParameter::set(ModelParameters& model, double v) const
{
    if (realField)
        *realField(model) = v;
    else
        *intField(model) = static_cast<int>(v);
}

double ModelParameter::defaultValue() const { return value(ModelParameters{}); }

bool ModelParameter::allows(double v) const
{
    if (!(v >= minimum && v <= maximum))
        return false;
    return !integer || v == std::trunc(v);
}

std::string ModelParameter::format(double v) const
{
    char buffer[32];
    // Whole numbers in their digits: 1000, not 1e+03.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
        return buffer;
    }
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        if (std::strtod(buffer, nullptr) == v)
            break;
    }
    return buffer;
}

std::string ModelParameter::rangeText() const
{
    return std::string(integer ? "a whole number" : "a number") + " from " + format(minimum) + " to " +
           format(maximum);
}

std::span<const ModelParameter> modelParameters() { return kTable; }

const ModelParameter* findModelParameter(std::string_view name)
{
    for (const ModelParameter& p : kTable)
        if (name == p.name)
            return &p;
    return nullptr;
}

const ModelParameter* nearestModelParameter(std::string_view name)
{
    const ModelParameter* best = nullptr;
    std::size_t bestDistance = 0;
    for (const ModelParameter& p : kTable) {
        const std::size_t d = editDistance(name, p.name);
        if (!best || d < bestDistance) {
            best = &p;
            bestDistance = d;
        }
    }
    // A third of the name's letters wrong is no longer a typo.
    if (!best || bestDistance * 3 > std::string_view(best->name).size())
        return nullptr;
    return best;
}

std::string unknownParameterText(std::string_view name)
{
    std::string text = "unknown model parameter \"" + std::string(name) + "\"";
    if (const ModelParameter* near = nearestModelParameter(name))
        text += " (did you mean \"" + std::string(near->name) + "\"?)";
    return text;
}

std::vector<const ModelParameter*> changedParameters(const ModelParameters& model)
{
    std::vector<const ModelParameter*> changed;
    const ModelParameters defaults;
    for (const ModelParameter& p : kTable)
        if (p.value(model) != p.value(defaults))
            changed.push_back(&p);
    return changed;
}

std::string_view parameterGroup(const ModelParameter& p)
{
    const std::string_view name = p.name;
    return name.substr(0, name.find('.'));
}
