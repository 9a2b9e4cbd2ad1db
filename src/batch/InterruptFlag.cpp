/*
 * Turns stop signals into a flag that other code can poll and into a call on an ordinary thread.
 * The handler notes the signal, raises the flag and writes one byte to a pipe; the watcher thread
 * blocked on the other end reads it and runs the stop action, which may then use calls that are
 * not async-signal-safe. Two more flags change what a later signal does: in the clean-up it ends
 * the process, in the final renames it is dropped. install() comes first, and uninstall() joins
 * the watcher before it replaces the handlers.
 */
#include "batch/InterruptFlag.h"

#include "experiments/TemporaryFileList.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{0};
std::atomic<bool> g_cleanup{false};
std::atomic<bool> g_finalRenames{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "the signal is noted from a signal handler");

// The self-pipe that wakes the watcher: write() is async-signal-safe.
int g_wakeRead = -1;
// Atomic because a handler may read it while stopWatcher() swaps it out; at -1 there is no pipe
// and wake() does nothing.
std::atomic<int> g_wakeWrite{-1};

constexpr char kWakeStop = 's';
constexpr char kWakeQuit = 'q';

std::mutex g_watcherMutex;
std::thread g_watcher;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void wake(char what)
{
    const int fd = g_wakeWrite.load(std::memory_order_relaxed);
    if (fd < 0)
        return;
    ssize_t n = 0;
    do
        n = ::write(fd, &what, 1);
    while (n < 0 && errno == EINTR);
}

// Ends the process by the signal itself, so that a waiting parent sees a death by signal; the exit
// status is only a fallback, 130 for SIGINT (2). It runs inside a handler, so unlinkAll() must
// stay async-signal-safe.
[[noreturn]] void dieOf(int sig)
{
    TemporaryFileList::unlinkAll();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    // The signal is blocked while its handler runs; unblocking it lets the
    // raised one through at once, with the default action.
    ::raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + sig);
}

extern "C" void onStopSignal(int sig)
{
    // Tested first, so the final renames win over the two reasons to die below. A request() raises
    // g_interrupted too, so the first signal after one already ends the program.
    if (g_finalRenames.load(std::memory_order_relaxed))
        return;
    if (g_cleanup.load(std::memory_order_relaxed) || g_interrupted.load(std::memory_order_relaxed))
        dieOf(sig);
    // The write() in wake() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    g_signal.store(sig, std::memory_order_relaxed);
    g_interrupted.store(true, std::memory_order_relaxed);
    wake(kWakeStop);
    errno = savedErrno;
}

extern "C" void onFatalSignal(int sig)
{
    if (!g_finalRenames.load(std::memory_order_relaxed))
        dieOf(sig);
}

void setHandler(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // None of the four interrupts the handler of another.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void stopWatcher()
{
    std::lock_guard lock(g_watcherMutex);
    if (!g_watcher.joinable())
        return;
    // The pipe keeps its order, so a stop byte sent earlier still gets its onStop call before the
    // watcher quits. The join waits for that call, so onStop itself must not lead here.
    wake(kWakeQuit);
    g_watcher.join();
    const int fd = g_wakeWrite.exchange(-1);
    ::close(fd);
    ::close(g_wakeRead);
    g_wakeRead = -1;
}

}  // namespace

void InterruptFlag::install(std::function<void()> onStop)
{
    // An earlier watcher has to be joined first: assigning to a std::thread that is still joinable
    // terminates the program.
    stopWatcher();
    g_interrupted.store(false);
    g_signal.store(0);
    g_cleanup.store(false);
    g_finalRenames.store(false);

    int fds[2];
    // Without a pipe the handlers are still set and the flag still works; only onStop is never
    // called.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        std::lock_guard lock(g_watcherMutex);
        g_wakeRead = fds[0];
        g_wakeWrite.store(fds[1]);
        g_watcher = std::thread([read = fds[0], onStop = std::move(onStop)] {
            for (;;) {
                char what = 0;
                const ssize_t n = ::read(read, &what, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0 || what == kWakeQuit)
                    return;
                if (onStop)
                    onStop();
            }
        });
    }
    for (const int sig : kStopSignals)
        setHandler(sig, onStopSignal);
    setHandler(SIGQUIT, onFatalSignal);
}

void InterruptFlag::enterCleanup() { g_cleanup.store(true); }

void InterruptFlag::enterFinalRenames() { g_finalRenames.store(true); }

void InterruptFlag::uninstall()
{
    stopWatcher();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = g_finalRenames.load() ? SIG_IGN : SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    g_cleanup.store(false);
}

void InterruptFlag::request()
{
    g_interrupted.store(true, std::memory_order_relaxed);
    wake(kWakeStop);
}

const std::atomic<bool>& InterruptFlag::flag() { return g_interrupted; }

bool InterruptFlag::raised() { return g_interrupted.load(std::memory_order_relaxed); }

int InterruptFlag::signalNumber() { return g_signal.load(std::memory_order_relaxed); }
