#include "units/BattleLog.h"

#include "model/World.h"
#include "units/Plane.h"

#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void appendInt(std::string& out, int value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// "%f": fixed notation with six decimals. to_chars with a precision writes
// exactly what printf writes in the C locale, the sign of a negative zero,
// "inf" and "nan" included.
void appendFixed(std::string& out, double value)
{
    // The longest is -DBL_MAX: 309 digits, the sign, the point and six decimals.
    char digits[328];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
    out.append(digits, end);
}

void appendPrintf(std::string& out, const char* format, va_list args)
{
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
        // A line longer than the buffer: format again at size.
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

// Appends the printf-style text to `out`. The conversions the log's own
// lines use, %i and %d of an int, %f of a double and %%, are written here as
// printf writes them, since printf's general machinery would be most of a
// line's cost; a format with any other conversion (or a flag, a width, a
// precision) goes through vsnprintf whole. The literal text between the
// conversions is found with strchrnul and copied in one piece.
void appendFormat(std::string& out, const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    const std::size_t start = out.size();
    const char* p = format;
    for (;;) {
        const char* q = strchrnul(p, '%');
        out.append(p, static_cast<std::size_t>(q - p));
        if (*q == '\0')
            break;
        switch (q[1]) {
        case 'i':
        case 'd':
            appendInt(out, va_arg(args, int));
            break;
        case 'f':
            appendFixed(out, va_arg(args, double));
            break;
        case '%':
            out += '%';
            break;
        default:
            out.resize(start);
            appendPrintf(out, format, again);
            va_end(again);
            return;
        }
        p = q + 2;
    }
    va_end(again);
}

void appendTimePrefix(std::string& out, double t)
{
    // The clock moves in whole seconds, and "%g" of a whole number below
    // 10^6 is just its digits: written so, without the floating-point
    // formatter, which is the larger part of a log line's cost.
    if (t >= 0.0 && t < 1e6 && !std::signbit(t) && t == static_cast<double>(static_cast<long>(t))) {
        char prefix[24] = "[ ";
        char* end = std::to_chars(prefix + 2, prefix + sizeof prefix, static_cast<long>(t)).ptr;
        std::memcpy(end, " ]: ", 4);
        out.append(prefix, end + 4);
        return;
    }
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "[ %g ]: ", t);
    if (n > 0)
        out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void BattleLog::setSink(LogSink* sink)
{
    sink_ = sink;
    kept_ = !sink || sink->keepsLines();
    collected_ = kept_ && sink ? sink->collectedText() : nullptr;
}

std::string& BattleLog::lineStart()
{
    if (collected_)
        return *collected_;
    buffer_.clear();
    return buffer_;
}

void BattleLog::lineEnd()
{
    if (collected_)
        *collected_ += '\n';
    else if (sink_)
        sink_->line(buffer_);
    else
        linesWithoutSink_.push_back(buffer_);
}

void BattleLog::line(std::string_view text)
{
    lineStart().append(text);
    lineEnd();
}

void BattleLog::timed(const char* format, ...)
{
    if (!kept_)
        return;
    std::string& out = lineStart();
    appendTimePrefix(out, world_.simTime);
    va_list args;
    va_start(args, format);
    appendFormat(out, format, args);
    va_end(args);
    lineEnd();
}

void BattleLog::formatted(const char* format, ...)
{
    if (!kept_)
        return;
    std::string& out = lineStart();
    va_list args;
    va_start(args, format);
    appendFormat(out, format, args);
    va_end(args);
    lineEnd();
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
