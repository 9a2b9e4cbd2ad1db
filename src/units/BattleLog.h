#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

class Plane;
struct World;

// Where the units of a battle write the event log.
class LogSink {
public:
    virtual ~LogSink() = default;
    // False when nobody reads the lines: they need not be built then.
    virtual bool keepsLines() const = 0;
    virtual void line(const std::string& text) = 0;
    // The text the sink collects its lines in, each followed by '\n', when
    // it keeps them so: the log then writes every line straight into it and
    // never calls line(). nullptr (the default): each line goes to line().
    virtual std::string* collectedText() { return nullptr; }
};

// The event log of one battle, as its units write it: each line goes to the
// sink the battle set (the battle's host), or, with none set, is kept in
// linesWithoutSink(). Timed lines carry the clock of the battle's world,
// and the destruction messages clear the world's alive flags.
//
// What the sink keeps, and where, is asked once, when it is set.
class BattleLog {
public:
    explicit BattleLog(World& world) : world_(world) {}
    BattleLog(const BattleLog&) = delete;
    BattleLog& operator=(const BattleLog&) = delete;

    // nullptr: none; the lines are then kept.
    void setSink(LogSink* sink);
    LogSink* sink() const { return sink_; }
    // The lines logged while no sink was set, in call order.
    std::vector<std::string>& linesWithoutSink() { return linesWithoutSink_; }

    void line(std::string_view text);

    // False when the sink drops every line (a run that prints only its
    // statistics): a line need not be built then.
    bool kept() const { return kept_; }

    // Logs "[ %g ]: " with the current simulated time followed by the
    // printf-style text, or the text alone; either line is built only when it
    // is kept.
    void timed(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void formatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // "[ %g ]: " with the current simulated time.
    std::string timePrefix() const;

    // Destruction messages: each clears its alive flag, then logs its line.
    // The site is ZRK-M when `multiChannel`, ZRK-S otherwise; the line names
    // it by its channels.
    void reportZrkDestroyed(bool multiChannel, int channels);
    void reportObjectDestroyed();
    void reportAirfieldDestroyed();
    void reportRadarDestroyed();
    // Logs the lost-from-view line, then clears the aircraft's engaged mark.
    void reportTrackLost(Plane* plane);

private:
    // Where a line is built: the sink's collected text, or buffer_.
    std::string& lineStart();
    // Builds the line of the printf-style text, after the time prefix when
    // `timedLine`, and hands it on.
    void write(bool timedLine, const char* format, va_list args);
    // Hands the line begun at lineStart() on; `newlineWritten`: its '\n' is
    // already in the collected text, if there is one.
    void lineEnd(bool newlineWritten);

    World& world_;
    LogSink* sink_ = nullptr;
    bool kept_ = true;
    std::string* collected_ = nullptr;
    std::vector<std::string> linesWithoutSink_;
    // The line being built for a sink without collected text, kept so that a
    // line costs no allocation of its own.
    std::string buffer_;
};

// printf-style formatting into a string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
