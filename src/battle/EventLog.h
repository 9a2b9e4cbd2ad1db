#pragma once

#include "units/BattleLog.h"

#include <string>

class BattleHost;

// The battle's event log sink: passes every line the units write to the
// battle's host, or lets the log write it straight into the host's text.
class HostLog : public LogSink {
public:
    explicit HostLog(BattleHost& host) : host_(host) {}
    bool keepsLines() const override;
    void line(const std::string& text) override;
    std::string* collectedText() override;

private:
    BattleHost& host_;
};
