#pragma once

#include <cstdarg>
#include <string>
#include <vector>

class BattleHost;
class Plane;

// The battle thread's host; every log line of this thread goes to it. With no
// host the lines are kept, in call order, in unhostedLogLines().
void setBattleHost(BattleHost* host);
BattleHost* battleHost();
std::vector<std::string>& unhostedLogLines();

void logLine(const std::string& text);

// False when the thread's host drops every line (a run that prints only its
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
