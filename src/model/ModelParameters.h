#pragma once

// Every figure of the battle model that an analyst may vary, with the value
// the model was built around as its default. Read once when a battle builds
// its units; the units keep what they need, and per-step figures derived
// from them (speeds per step, steps per reload) are worked out then too.
//
// Distances are map units, times simulated seconds, speeds map units per
// simulated second, unless a comment says otherwise.

// The fixed characteristics of one SAM site type.
struct ZrkCharacteristics {
    int channels;
    double maxRange;
    double minRange;
    double sectorWidth;  // degrees
    int refire;          // 1: a miss may be followed by a second shot
    double missileSpeed; // map units per second
    double maxKillProbability;
    double killRadius;   // aim error at which the kill probability reaches 0
    double reloadPeriod; // seconds
    int missileStock;    // missiles in reserve beside those on the launchers
    double aimSigma;     // the site's own aiming deviation per axis

    bool operator==(const ZrkCharacteristics&) const = default;
};

inline constexpr ZrkCharacteristics kZrkMCharacteristics{6, 100.0, 3.0, 100.0, 0, 2.5, 0.8, 0.2, 300.0, 150, 0.003};
inline constexpr ZrkCharacteristics kZrkSCharacteristics{1, 80.0, 2.0, 90.0, 1, 1.8, 0.75, 0.2, 150.0, 30, 0.003};

// The raid: its aircraft, its take-off rhythm and how its bombers fly.
struct RaidParameters {
    int bombers = 15;               // bombers of the raid, built or not
    int escorts = 30;               // escort fighters of the raid, built or not
    int escortsPerBomber = 3;       // escort take-offs owed per bomber take-off; slots per group
    double bomberLaunchInterval = 80.0;  // seconds between two bomber take-offs
    double escortLaunchInterval = 20.0;  // seconds between two escort take-offs
    double bomberSpeed = 0.75;      // also the escorts' pace in formation
    double bomberGroundTime = 20.0; // seconds a landed bomber waits before its next sortie
    double threatRange = 100.0;     // a group forgets interceptors farther than this from its bomber

    bool operator==(const RaidParameters&) const = default;
};

// The raid's escort fighters.
struct EscortParameters {
    double speed = 1.0;
    double groundTime = 20.0;       // seconds a landed escort waits before it takes off again
    int ammunition = 10;            // rounds per sortie (bombers are armed alike, but never fire)
    int reloadSteps = 10;           // steps between two shots
    double killProbability = 0.7;   // a shot's chance to kill at distance 0
    double killDistance = 50.0;     // no kill from this distance on
    double engageRange = 100.0;     // threats nearer than this to the escort are chased
    double leash = 100.0;           // the chase is broken off when the threat is farther than this from the bomber
    double lockRange = 10.0;        // closer than this the escort starts firing
    double firingRange = 25.0;      // and keeps firing while closer than this

    bool operator==(const EscortParameters&) const = default;
};

// What one bomb does.
struct BombParameters {
    double maxDamage = 100.0;       // life taken by one bomb: uniform between 0 and this

    bool operator==(const BombParameters&) const = default;
};

// The defence airfield and its interceptors.
struct AirfieldParameters {
    int interceptors = 12;          // interceptors of the airfield, built or not
    double speed = 1.0;
    double fuel = 60.0;             // a full tank: the range in tens of map units
    double refuelPerStep = 1.0;     // fuel taken on per step on the ground
    int ammunition = 10;            // rounds per sortie
    int reloadSteps = 10;           // steps between two shots
    double killProbability = 0.7;   // a shot's chance to kill at distance 0
    double killDistance = 50.0;     // no kill from this distance on
    double firingRange = 25.0;      // the dogfight begins closer than this
    double dogfightPace = 0.2;      // share of a step's flight made while in the dogfight

    bool operator==(const AirfieldParameters&) const = default;
};

// The radar at the map origin.
struct RadarParameters {
    double range = 300.0;           // horizontal detection range around the origin
    int sightings = 4;              // consecutive sightings before an aircraft is offered
    double samAimSigma = 0.01;      // the error per axis of a designation to a SAM site
    double interceptorAimSigma = 15.0;  // the same for an interceptor, of an aircraft seen 0 times
    double interceptorKillProbability = 0.5;  // an interceptor's chance as the ratings count it

    bool operator==(const RadarParameters&) const = default;
};

struct ModelParameters {
    RaidParameters raid;
    EscortParameters escort;
    BombParameters bomb;
    AirfieldParameters airfield;
    RadarParameters radar;
    ZrkCharacteristics zrkM = kZrkMCharacteristics;
    ZrkCharacteristics zrkS = kZrkSCharacteristics;

    bool operator==(const ModelParameters&) const = default;
};
