#include "battle/EventLog.h"

#include "battle/BattleHost.h"
#include "model/World.h"
#include "units/Plane.h"

#include <cmath>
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

std::string timePrefix()
{
    // The clock moves in whole seconds, and "%g" of a whole number below
    // 10^6 is just its digits: written so, without the floating-point
    // formatter, which is the larger part of a log line's cost.
    const double t = g_simTime;
    if (t >= 0.0 && t < 1e6 && !std::signbit(t) && t == static_cast<double>(static_cast<long>(t)))
        return "[ " + std::to_string(static_cast<long>(t)) + " ]: ";
    return formatText("[ %g ]: ", t);
}

void reportZrkDestroyed(bool multiChannel, int channels)
{
    if (multiChannel)
        g_multiChannelZrkAlive = false;
    else
        g_singleChannelZrkAlive = false;
    logLine(timePrefix() + formatText("%i-канальная ЗРК уничтожена!", channels));
}

void reportObjectDestroyed()
{
    g_objectAlive = false;
    logLine(timePrefix() + "Охраняемый объект уничтожен!");
}

void reportAirfieldDestroyed()
{
    g_airfieldAlive = false;
    logLine(timePrefix() + "Аэродром уничтожен!");
}

void reportRadarDestroyed()
{
    g_radarAlive = false;
    logLine(timePrefix() + "РЛС уничтожена!");
}

void reportTrackLost(Plane* plane)
{
    logLine(timePrefix() + formatText("Самолёт с ИН=%i потерян из поля зрения!", plane->id));
    plane->engaged = 0;
}
