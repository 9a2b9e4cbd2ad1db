#include "units/BattleLog.h"

#include "model/World.h"
#include "units/Plane.h"

#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A line built on the stack and appended to its text in few pieces: a
// string's append for every piece of a line costs more than the piece.
class LineBuffer {
public:
    static constexpr std::size_t kCapacity = 512;

    explicit LineBuffer(std::string& text) : text_(text) {}
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Room for `n` (at most kCapacity) characters, to be marked by advance().
    char* room(std::size_t n)
    {
        if (static_cast<std::size_t>(buffer_ + kCapacity - at_) < n)
            flush();
        return at_;
    }
    void advance(char* to) { at_ = to; }
    void append(const char* s, std::size_t n)
    {
        if (n > kCapacity) {
            flush();
            text_.append(s, n);
            return;
        }
        std::memcpy(room(n), s, n);
        at_ += n;
    }
    void append(char c) { *room(1) = c, ++at_; }

    // Hands what is built on to the text.
    void flush()
    {
        text_.append(buffer_, static_cast<std::size_t>(at_ - buffer_));
        at_ = buffer_;
    }
    // The length of the text with what is built.
    std::size_t size() const { return text_.size() + static_cast<std::size_t>(at_ - buffer_); }
    // Drops what was built beyond `size`, flushed or not, hands the rest on
    // and gives the text.
    std::string& truncate(std::size_t size)
    {
        if (size >= text_.size()) {
            at_ = buffer_ + (size - text_.size());
            flush();
        } else {
            text_.resize(size);
            at_ = buffer_;
        }
        return text_;
    }

private:
    std::string& text_;
    char buffer_[kCapacity];
    char* at_ = buffer_;
};

// The longest "%f" of a double: -DBL_MAX has 309 digits, then the sign, the
// point and six decimals.
constexpr std::size_t kFixedMax = 320;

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

// Appends the printf-style text to `line`. The conversions the log's own
// lines use, %i and %d of an int, %f of a double and %%, are written here as
// printf writes them, since printf's general machinery would be most of a
// line's cost; a format with any other conversion (or a flag, a width, a
// precision) goes through vsnprintf whole. The literal text between the
// conversions is found with strchrnul and copied in one piece.
//
// to_chars writes an int as %d does, and a double at a precision in fixed
// notation as %f does in the C locale, the sign of a negative zero, "inf"
// and "nan" included.
void appendFormat(LineBuffer& line, const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    const std::size_t start = line.size();
    const char* p = format;
    for (;;) {
        const char* q = strchrnul(p, '%');
        line.append(p, static_cast<std::size_t>(q - p));
        if (*q == '\0')
            break;
        switch (q[1]) {
        case 'i':
        case 'd': {
            char* at = line.room(16);
            line.advance(std::to_chars(at, at + 16, va_arg(args, int)).ptr);
            break;
        }
        case 'f': {
            char* at = line.room(kFixedMax);
            line.advance(std::to_chars(at, at + kFixedMax, va_arg(args, double), std::chars_format::fixed, 6).ptr);
            break;
        }
        case '%':
            line.append('%');
            break;
        default:
            appendPrintf(line.truncate(start), format, again);
            va_end(again);
            return;
        }
        p = q + 2;
    }
    va_end(again);
}

void appendTimePrefix(LineBuffer& line, double t)
{
    // The clock moves in whole seconds, and "%g" of a whole number below
    // 10^6 is just its digits: written so, without the floating-point
    // formatter, which is the larger part of a log line's cost.
    if (t >= 0.0 && t < 1e6 && !std::signbit(t) && t == static_cast<double>(static_cast<long>(t))) {
        char* at = line.room(16);
        at[0] = '[';
        at[1] = ' ';
        char* end = std::to_chars(at + 2, at + 12, static_cast<long>(t)).ptr;
        std::memcpy(end, " ]: ", 4);
        line.advance(end + 4);
        return;
    }
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "[ %g ]: ", t);
    if (n > 0)
        line.append(buffer, static_cast<std::size_t>(n));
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

void BattleLog::lineEnd(bool newlineWritten)
{
    if (collected_) {
        if (!newlineWritten)
            *collected_ += '\n';
    } else if (sink_) {
        sink_->line(buffer_);
    } else {
        linesWithoutSink_.push_back(buffer_);
    }
}

void BattleLog::line(std::string_view text)
{
    lineStart().append(text);
    lineEnd(false);
}

void BattleLog::write(bool timedLine, const char* format, va_list args)
{
    LineBuffer line(lineStart());
    if (timedLine)
        appendTimePrefix(line, world_.simTime);
    appendFormat(line, format, args);
    if (collected_)
        line.append('\n');
    line.flush();
    lineEnd(true);
}

void BattleLog::timed(const char* format, ...)
{
    if (!kept_)
        return;
    va_list args;
    va_start(args, format);
    write(true, format, args);
    va_end(args);
}

void BattleLog::formatted(const char* format, ...)
{
    if (!kept_)
        return;
    va_list args;
    va_start(args, format);
    write(false, format, args);
    va_end(args);
}

std::string formatText(const char* format, ...)
{
    std::string out;
    LineBuffer line(out);
    va_list args;
    va_start(args, format);
    appendFormat(line, format, args);
    va_end(args);
    line.flush();
    return out;
}

std::string BattleLog::timePrefix() const
{
    std::string out;
    LineBuffer line(out);
    appendTimePrefix(line, world_.simTime);
    line.flush();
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
