#include "battle/EventLog.h"

#include "battle/BattleHost.h"

bool HostLog::keepsLines() const { return host_.keepsLog(); }

void HostLog::line(const std::string& text) { host_.logLine(text); }

std::string* HostLog::collectedText() { return host_.logText(); }
