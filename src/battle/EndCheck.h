#pragma once

struct World;

// True when the battle must end; it has then counted, in the world's
// counters, the first reason that applies (radar, object, defence, raid).
// Not a pure query.
bool isBattleOver(World& world);
