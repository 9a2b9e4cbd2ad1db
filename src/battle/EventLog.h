#pragma once

#include "units/BattleLog.h"

#include <string>
#include <vector>

class BattleHost;

// The battle's event log: the sink through which the units of a battle
// write their lines, passing each to the battle thread's host. With no host
// the lines are kept, in call order, in unhostedLogLines().
void setBattleHost(BattleHost* host);
BattleHost* battleHost();
std::vector<std::string>& unhostedLogLines();
