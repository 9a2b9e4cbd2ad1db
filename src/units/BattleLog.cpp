#include "units/BattleLog.h"

#include "model/World.h"
#include "units/Plane.h"

#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>

namespace {

// Appends the printf-style text to `out`. Formats whose only conversions are
// %i, %d (of an int) and %% are written here, digit for digit as printf
// writes them, since printf's general machinery is most of a log line's cost;
// any other format goes through vsnprintf.
void appendFormat(std::string& out, const char* format, va_list args)
{
    bool integersOnly = true;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        if (p[1] != 'i' && p[1] != 'd' && p[1] != '%') {
            integersOnly = false;
            break;
        }
        ++p;
    }
    if (integersOnly) {
        const char* p = format;
        for (;;) {
            const char* q = p;
            while (*q != '\0' && *q != '%')
                ++q;
            out.append(p, q);
            if (*q == '\0')
                return;
            if (q[1] == '%') {
                out += '%';
            } else {
                char digits[16];
                const auto end = std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr;
                out.append(digits, end);
            }
            p = q + 2;
        }
    }

    char buffer[512];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
    } else {
        // A line longer than the buffer (a huge %f value): format again at size.
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

void appendTimePrefix(std::string& out, double t)
{
    // The clock moves in whole seconds, and "%g" of a whole number below
    // 10^6 is just its digits: written so, without the floating-point
    // formatter, which is the larger part of a log line's cost.
    if (t >= 0.0 && t < 1e6 && !std::signbit(t) && t == static_cast<double>(static_cast<long>(t))) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long>(t)).ptr;
        out += "[ ";
        out.append(digits, end);
        out += " ]: ";
        return;
    }
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "[ %g ]: ", t);
    if (n > 0)
        out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void BattleLog::line(const std::string& text)
{
    if (sink_)
        sink_->line(text);
    else
        linesWithoutSink_.push_back(text);
}

void BattleLog::timed(const char* format, ...)
{
    if (!kept())
        return;
    buffer_.clear();
    appendTimePrefix(buffer_, world_.simTime);
    va_list args;
    va_start(args, format);
    appendFormat(buffer_, format, args);
    va_end(args);
    line(buffer_);
}

void BattleLog::formatted(const char* format, ...)
{
    if (!kept())
        return;
    buffer_.clear();
    va_list args;
    va_start(args, format);
    appendFormat(buffer_, format, args);
    va_end(args);
    line(buffer_);
}

std::string formatText(const char* format, ...)
{
    std::string out;
    va_list args;
    va_start(args, format);
    appendFormat(out, format, args);
    va_end(args);
    return out;
}

std::string BattleLog::timePrefix() const
{
    std::string out;
    appendTimePrefix(out, world_.simTime);
    return out;
}

void BattleLog::reportZrkDestroyed(bool multiChannel, int channels)
{
    if (multiChannel)
        world_.multiChannelZrkAlive = false;
    else
        world_.singleChannelZrkAlive = false;
    timed("%i-канальная ЗРК уничтожена!", channels);
}

void BattleLog::reportObjectDestroyed()
{
    world_.objectAlive = false;
    timed("Охраняемый объект уничтожен!");
}

void BattleLog::reportAirfieldDestroyed()
{
    world_.airfieldAlive = false;
    timed("Аэродром уничтожен!");
}

void BattleLog::reportRadarDestroyed()
{
    world_.radarAlive = false;
    timed("РЛС уничтожена!");
}

void BattleLog::reportTrackLost(Plane* plane)
{
    timed("Самолёт с ИН=%i потерян из поля зрения!", plane->id);
    plane->engaged = 0;
}
