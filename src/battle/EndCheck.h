#pragma once

// True when the battle must end; it has then counted the first reason that
// applies (radar, object, defence, raid). Not a pure query.
bool isBattleOver();
