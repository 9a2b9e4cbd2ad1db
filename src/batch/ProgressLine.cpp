#include "batch/ProgressLine.h"

#include <cinttypes>
#include <cmath>

namespace {

// Redraws at most this often, so that the terminal costs nothing next to the
// battles.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string duration(double seconds)
{
    const auto s = static_cast<long long>(std::ceil(seconds));
    char buffer[64];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld h %02lld min", s / 3600, s / 60 % 60);
    else if (s >= 60)
        std::snprintf(buffer, sizeof buffer, "%lld min %02lld s", s / 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld s", s);
    return buffer;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, bool enabled, std::uint64_t total)
    : out_(out),
      enabled_(enabled),
      total_(total),
      start_(Clock::now()),
      lastChange_(start_),
      lastDrawn_(start_)
{
}

ProgressLine::~ProgressLine() { clear(); }

std::string ProgressLine::text(std::uint64_t done, std::uint64_t total, double elapsedSeconds)
{
    char buffer[160];
    int n = std::snprintf(buffer, sizeof buffer, "%" PRIu64 "/%" PRIu64 " battles", done, total);
    if (done > 0 && elapsedSeconds > 0.0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        const double left = static_cast<double>(total - done) / rate;
        std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), ", %.1f battles/s, %s left", rate,
                      duration(left).c_str());
    } else {
        std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), ", -- battles/s");
    }
    return buffer;
}

std::string ProgressLine::text(std::uint64_t done, std::uint64_t total, double elapsedSeconds, const Current& current)
{
    return text(done, total, elapsedSeconds) + "; battle " + std::to_string(current.index) + " still going, " +
           duration(current.simulatedSeconds) + " simulated";
}

void ProgressLine::setCurrentBattle(std::uint64_t index, double simulatedSeconds)
{
    current_ = Current{index, simulatedSeconds};
}

void ProgressLine::update(std::uint64_t done)
{
    if (done != done_)
        lastChange_ = Clock::now();
    done_ = done;
    if (!enabled_)
        return;
    // The first battle done gives the first rate: show it at once.
    if (Clock::now() - lastDrawn_ >= kRedrawInterval || (done > 0 && !rateShown_))
        draw();
}

void ProgressLine::draw()
{
    if (!enabled_)
        return;
    const auto now = Clock::now();
    lastDrawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const bool standing = current_ && current_->simulatedSeconds > 0.0 && now - lastChange_ >= kStandstill;
    const std::string line = standing ? text(done_, total_, elapsed, *current_) : text(done_, total_, elapsed);
    // Carriage return, the text, then erase whatever a longer line left.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    shown_ = true;
    rateShown_ = done_ > 0;
}

void ProgressLine::clear()
{
    if (!enabled_ || !shown_)
        return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
}
