#pragma once

#include <string>
#include <vector>

class Plane;

// Where the units write the event log. The battle that runs them sets the
// sink of its thread (the battle's event log, which passes the lines to its
// host); with none set, the lines are kept in linesWithoutSink().
class LogSink {
public:
    virtual ~LogSink() = default;
    // False when nobody reads the lines: they need not be built then.
    virtual bool keepsLines() const = 0;
    virtual void line(const std::string& text) = 0;
};

// The sink of the battle running on this thread; nullptr: none.
void setLogSink(LogSink* sink);
LogSink* logSink();
// The lines logged on this thread while no sink was set, in call order.
std::vector<std::string>& linesWithoutSink();

void logLine(const std::string& text);

// False when the thread's sink drops every line (a run that prints only its
// statistics): a line need not be built then.
bool logKept();

// Logs "[ %g ]: " with the current simulated time followed by the
// printf-style text, or the text alone; either line is built only when it is
// kept.
void logTimed(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "[ %g ]: " with the current simulated time.
std::string timePrefix();

// Destruction messages: each clears its alive flag, then logs its line.
// The site is ZRK-M when `multiChannel`, ZRK-S otherwise; the line names it
// by its channels.
void reportZrkDestroyed(bool multiChannel, int channels);
void reportObjectDestroyed();
void reportAirfieldDestroyed();
void reportRadarDestroyed();
// Logs the lost-from-view line, then clears the aircraft's engaged mark.
void reportTrackLost(Plane* plane);
