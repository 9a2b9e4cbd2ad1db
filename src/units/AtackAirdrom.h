#pragma once

#include "model/ModelParameters.h"
#include "model/Object.h"
#include "model/Point3.h"
#include "units/Plane.h"

#include <list>
#include <vector>

struct Battlefield;
struct World;

// The raid's threat lists, one a group: the interceptors that shot at the
// group. Reading through a const list changes nothing; any other access
// (each a possible write) raises mayHoldThreats, so that a walk of the lists
// can be left out while it is clear: no list can have gained an entry since
// a walk found them all empty.
class GroupThreatLists {
public:
    explicit GroupThreatLists(std::size_t groups) : lists_(groups) {}

    std::vector<Plane*>& operator[](std::size_t g)
    {
        mayHoldThreats = true;
        return lists_[g];
    }
    const std::vector<Plane*>& operator[](std::size_t g) const { return lists_[g]; }
    std::size_t size() const { return lists_.size(); }
    auto begin() const { return lists_.begin(); }
    auto end() const { return lists_.end(); }

    bool mayHoldThreats = true;

private:
    std::vector<std::vector<Plane*>> lists_;
};

// The answer of the raid's take-off decision for one step.
enum LaunchKind : int {
    LaunchFighter = 0,
    LaunchBomber = 1,
    LaunchNone = 3,
};

// The raid: sends out its bombers one at a time, each followed by three escort
// fighters; every bomber forms up, draws a target, bombs it and flies home to
// take off again later. Counts and announces its losses and raises the
// world's raidExhausted when no bomber is left.
//
// The raid stands at its fighter base. Its aircraft live in the battlefield's
// list; the group arrays name them only through plain pointers into it.
class AtackAirdrom : public Object {
public:
    // The figures the raid was built with; the fields below that start from
    // them are the raid's own from then on.
    const RaidParameters raidParameters;
    const EscortParameters escortParameters;
    const BombParameters bombParameters;

    int bomberStock;                   // bombers of the raid, built or not
    int fighterStock;                  // escort fighters of the raid, built or not
    int bombersAlive = bomberStock;    // not yet destroyed, built or not
    int fightersAlive = fighterStock;
    int escortsPerBomber;              // escorts owed per bomber take-off; slots per group
    double bomberLaunchInterval;       // seconds between two bomber take-offs
    double fighterLaunchInterval;      // seconds between two fighter take-offs
    double bombersFielded = 0.0;       // built and not yet destroyed; whole numbers only
    double fightersFielded = 0.0;
    int escortQuota = 0;               // escort take-offs still owed
    double lastBomberLaunch = 0.0;
    double lastFighterLaunch = 0.0;
    int bombersOnGround = bomberStock;  // not yet built, or landed
    int fightersOnGround = fighterStock;
    int currentGroup = 0;              // group of the bomber that took off last
    int bombersCreated = 0;            // also the group index of the next fresh bomber
    int fightersCreated = 0;           // every fighter take-off; gives the next formation slot
    std::vector<Point3> groupPositions;             // bomberStock + 5, at least 20: each group's bomber, by group index
    std::vector<Point3> groupWaypoints;             // bombersAlive + 5: where each group's bomber flies
    GroupThreatLists groupThreats;                  // bombersAlive lists: interceptors that shot at the group
    Point3 wreckPosition{-1000.0, -1000.0, -1000.0};
    Point3 noTargetPoint{-2000.0, -2000.0, -2000.0};
    Point3 fighterBase;
    Point3 bomberBase;

    AtackAirdrom(Battlefield& world, Point3 fighterBase, Point3 bomberBase, const RaidParameters& raid = {},
                 const EscortParameters& escort = {}, const BombParameters& bomb = {});
    ~AtackAirdrom() override = default;

    // The raid's work for one time step: the turn and movement of every raid
    // plane named in `raidPlanes`, in that order (the battle leaves out the
    // wrecks whose turns change nothing), the pruning of the threat lists,
    // then at most one fresh take-off.
    void step(const std::vector<Plane*>& raidPlanes);
    LaunchKind nextLaunch() const;

    // Where a group meets its escorts: on the line from the bomber base
    // towards the fighter base, 0.75 * (L / 1.75 + 40) from the bomber base.
    Point3 rallyPoint() const;
    // The point of the escort's formation slot around its group's bomber.
    Point3 slotPoint(const Plane& escort) const;
    // The offset of formation slot `slot` of `slots` on the ring around the
    // bomber, in the map plane.
    static Point3 slotOffset(int slot, int slots);

    // Bombing: the weighted draw of a living target (noTargetPoint when none
    // can be drawn) and the release of one bomb at a point.
    Point3 chooseTarget();
    void dropBomb(Point3 point);

private:
    Battlefield& world_;
    const std::vector<Object*>& objects_;  // the world's registry

    // slotOffset of every slot for slotOffsetsFor_ slots per group: the
    // escorts' slots are fixed, so their cosines and sines are taken once.
    std::vector<Point3> slotOffsets_;
    int slotOffsetsFor_ = 0;
    // The groups that the last walk of the threat lists left all empty,
    // while groupThreats.mayHoldThreats is clear.
    int threatsClearUpTo_ = 0;

    // What a turn has measured of the way from a plane to its destination:
    // when it leaves both where they were, move() takes the length from here.
    struct Leg {
        bool measured = false;
        double length = 0.0;
    };

    void finishStep();
    void planeTurn(Plane& plane);
    // Inlined into both callers: it is most of a flying plane's turn.
    [[gnu::always_inline]] inline void move(Plane& plane, const Leg& leg) const;
    // The movement of a plane that stays parked, left out once it changes
    // nothing.
    void moveParked(Plane& plane);
    void handOverThreats(Plane& plane)
    {
        if (!plane.attackers.empty())
            passAttackersToGroup(plane);
    }
    void passAttackersToGroup(Plane& plane);
    void pruneThreats();
    void launchBomber();
    void launchFighter();

    void wreckBomber(Plane& bomber);
    void wreckEscort(Plane& escort);

    // The bomber's turns of the states that fly somewhere take `d`, the
    // distance to the destination the turn began with, and tell whether they
    // left the position and the destination as they were.
    bool stepBomberFormUp(Plane& bomber, double d);
    // targetIndexAt of the bomber's destination.
    int targetIndexOf(Plane& bomber) const;
    bool stepBomberAttack(Plane& bomber, double d);
    bool stepBomberReturn(Plane& bomber, double d);
    void stepBomberReady(Plane& bomber);

    // FormUp and Attack; sets leg when the destination is the formation
    // slot whose distance it measured.
    void stepEscortFormation(Plane& escort, Leg& leg);
    void stepEscortEngage(Plane& escort);
    void stepEscortReturn(Plane& escort, Leg& leg);
    void stepEscortReady(Plane& escort);
    void rejoinGroup(Plane& escort);
};

// The position of the defended unit with registry index 0..4; any other
// index is taken as the airfield.
Point3 targetPosition(const World& world, int index);
// The registry index of the unit standing exactly at `point`: units 0 to 3
// are tried in order, anything else is the airfield (4).
int targetIndexAt(const World& world, Point3 point);
// A gun's chance to shoot down an aircraft `d` map units away: `atZero` at
// distance 0, falling with the root of the distance to 0 at `noKillFrom`.
double gunKillProbability(double d, double atZero, double noKillFrom);
// An escort's chance with the model's default gun.
double escortKillProbability(double d);
