#include "battle/EventLog.h"

#include "battle/BattleHost.h"
#include "model/World.h"
#include "units/Plane.h"

#include <cstdarg>
#include <cstdio>

namespace {
thread_local BattleHost* t_host = nullptr;
thread_local std::vector<std::string> t_unhostedLines;
}  // namespace

void setBattleHost(BattleHost* host) { t_host = host; }
BattleHost* battleHost() { return t_host; }
std::vector<std::string>& unhostedLogLines() { return t_unhostedLines; }

void logLine(const std::string& text)
{
    if (t_host)
        t_host->logLine(text);
    else
        t_unhostedLines.push_back(text);
}

std::string formatText(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    // A line longer than the buffer (a huge %f value): format again at size.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string timePrefix() { return formatText("[ %g ]: ", g_simTime); }

void reportZrkDestroyed(int channels)
{
    if (channels > 1)
        g_multiChannelZrkAlive = false;
    else
        g_singleChannelZrkAlive = false;
    logLine(formatText("[ %g ]: %i-канальная ЗРК уничтожена!", g_simTime, channels));
}

void reportObjectDestroyed()
{
    g_objectAlive = false;
    logLine(formatText("[ %g ]: Охраняемый объект уничтожен!", g_simTime));
}

void reportAirfieldDestroyed()
{
    g_airfieldAlive = false;
    logLine(formatText("[ %g ]: Аэродром уничтожен!", g_simTime));
}

void reportRadarDestroyed()
{
    g_radarAlive = false;
    logLine(formatText("[ %g ]: РЛС уничтожена!", g_simTime));
}

void reportTrackLost(Plane* plane)
{
    logLine(formatText("[ %g ]: Самолёт с ИН=%i потерян из поля зрения!", g_simTime, plane->id));
    plane->engaged = 0;
}
