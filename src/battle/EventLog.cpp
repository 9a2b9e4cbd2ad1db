#include "battle/EventLog.h"

#include "battle/BattleHost.h"

namespace {

// The units' log sink of a thread whose battle has a host.
class HostLog : public LogSink {
public:
    BattleHost* host = nullptr;
    bool keepsLines() const override { return host->keepsLog(); }
    void line(const std::string& text) override { host->logLine(text); }
};

thread_local constinit BattleHost* t_host = nullptr;
thread_local HostLog t_hostLog;

}  // namespace

void setBattleHost(BattleHost* host)
{
    t_host = host;
    t_hostLog.host = host;
    setLogSink(host ? &t_hostLog : nullptr);
}

BattleHost* battleHost() { return t_host; }

std::vector<std::string>& unhostedLogLines() { return linesWithoutSink(); }
