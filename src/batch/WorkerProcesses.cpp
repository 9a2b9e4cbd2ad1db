#include "batch/WorkerProcesses.h"

#include "batch/OrderedDelivery.h"
#include "battle/StepDelay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "shared between processes");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "shared between processes");
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex word");
static_assert(std::is_trivially_copyable_v<BattleRecord>, "sent as its bytes");

// A slot's word, as the threads' scheduler keeps it: 4 * offset + a phase.
enum Phase : std::uint64_t { kPlaying = 0, kSending = 1 };

constexpr std::uint64_t tag(std::uint64_t offset, Phase phase) { return 4 * offset + phase; }

// What the parent and its workers share, followed by the window's slots.
struct Shared {
    alignas(64) std::atomic<std::uint64_t> nextToClaim{0};
    alignas(64) std::atomic<std::uint64_t> delivered{0};
    alignas(64) std::atomic<std::uint64_t> heldText{0};
    // Bumped whenever the output moves on or the run ends: the word the
    // waiting workers sleep on.
    alignas(64) std::atomic<std::uint32_t> moved{0};
    std::atomic<std::uint32_t> waiting{0};
    std::atomic<std::uint32_t> stopping{0};
};

constexpr std::size_t kSlotsAt = (sizeof(Shared) + 63) / 64 * 64;

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::chrono::milliseconds limit)
{
    // Not a private futex: the word lies in memory shared between processes.
    const auto ms = limit.count();
    const timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// The mapping that the parent and its workers share.
class SharedPage {
public:
    SharedPage(std::size_t window) : size_(kSlotsAt + window * sizeof(std::atomic<std::uint64_t>))
    {
        void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw WorkerFailure(std::string("cannot map memory for the worker processes: ") + std::strerror(errno));
        base_ = static_cast<char*>(p);
        shared_ = new (base_) Shared;
        slots_ = reinterpret_cast<std::atomic<std::uint64_t>*>(base_ + kSlotsAt);
        for (std::size_t i = 0; i < window; ++i)
            new (&slots_[i]) std::atomic<std::uint64_t>(tag(i, kPlaying));
    }
    ~SharedPage() { ::munmap(base_, size_); }
    SharedPage(const SharedPage&) = delete;
    SharedPage& operator=(const SharedPage&) = delete;

    Shared& shared() const { return *shared_; }
    std::atomic<std::uint64_t>* slots() const { return slots_; }

private:
    std::size_t size_;
    char* base_ = nullptr;
    Shared* shared_ = nullptr;
    std::atomic<std::uint64_t>* slots_ = nullptr;
};

// One outcome on the pipe: this header, then `logSize` bytes of log text.
struct Message {
    std::uint64_t magic;
    std::uint64_t offset;  // in the run, from 0
    std::uint64_t index;   // as the play gave it
    std::uint64_t logSize;
    BattleRecord record;
};

constexpr std::uint64_t kMagic = 0x5a42'4f55'5443'4f4dULL;
// Far above any battle's log (some 24 KB), far below what a length read from
// a broken stream would claim.
constexpr std::uint64_t kMaxLogSize = std::uint64_t{1} << 32;

// The worker's side: the same claims as the threads' scheduler, the slots
// and counters in shared memory.
class WorkerSide {
public:
    WorkerSide(const SharedPage& page, std::size_t window, std::size_t textLimit, std::uint64_t count,
               const std::atomic<bool>& stop)
        : s_(page.shared()), slots_(page.slots()), window_(window), textLimit_(textLimit), count_(count), stop_(stop)
    {
    }

    std::optional<std::uint64_t> nextBattle()
    {
        for (;;) {
            if (s_.stopping.load() != 0 || stop_.load(std::memory_order_relaxed))
                return std::nullopt;
            std::uint64_t next = s_.nextToClaim.load();
            if (next >= count_)
                return std::nullopt;
            const std::uint64_t awaited = s_.delivered.load();
            if (next < awaited + window_ && s_.heldText.load(std::memory_order_relaxed) < textLimit_) {
                if (s_.nextToClaim.compare_exchange_weak(next, next + 1))
                    return next;
                continue;
            }
            if (slot(awaited).load() == tag(awaited, kPlaying))
                return awaited;
            s_.waiting.fetch_add(1);
            const std::uint32_t seen = s_.moved.load();
            if (s_.delivered.load() == awaited && s_.stopping.load() == 0)
                futexWait(s_.moved, seen, std::chrono::milliseconds(200));
            s_.waiting.fetch_sub(1);
        }
    }

    // True when this play of the battle at `offset` is the one to send; its
    // `logSize` bytes count as held from then on, in the pipe as in the
    // parent, until the output takes them.
    bool claimSending(std::uint64_t offset, std::size_t logSize)
    {
        std::uint64_t expected = tag(offset, kPlaying);
        if (!slot(offset).compare_exchange_strong(expected, tag(offset, kSending)))
            return false;
        s_.heldText.fetch_add(logSize, std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<std::uint64_t>& slot(std::uint64_t offset) const { return slots_[offset % window_]; }

    Shared& s_;
    std::atomic<std::uint64_t>* slots_;
    const std::size_t window_;
    const std::size_t textLimit_;
    const std::uint64_t count_;
    const std::atomic<bool>& stop_;
};

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The descriptors of a worker, renumbered: the stop pipe it watches, its
// outcome pipe, and standard output and error made unwritable.
constexpr int kStopFd = 0;
constexpr int kOutcomeFd = 3;

constexpr int kWorkerExceptionStatus = 70;
constexpr int kWorkerPipeStatus = 71;

// The body of a worker process; never returns.
[[noreturn]] void workerMain(pid_t parent, int stopRead, int outcomeWrite, const SharedPage& page, std::size_t window,
                             std::size_t textLimit, std::uint64_t first, std::uint64_t count,
                             const BattleScheduler::Play& play, const std::atomic<bool>& stop)
{
    // Dies with the parent; the parent may have gone before the request.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(kWorkerPipeStatus);
    // The parent's handlers would act on the parent's behalf (its temporary
    // files, its wake-up pipe): a worker has none, and leaves the stop
    // signals to the parent, which stops it.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            ::sigaction(sig, &action, nullptr);
        }
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(sig, SIG_IGN);

    // Only the two pipes stay open; stdout and stderr become the read end of
    // the stop pipe, which nothing can write to.
    const int stopFd = ::fcntl(stopRead, F_DUPFD, 4);
    const int outFd = ::fcntl(outcomeWrite, F_DUPFD, 4);
    if (stopFd < 0 || outFd < 0 || ::dup2(stopFd, kStopFd) < 0 || ::dup2(stopFd, 1) < 0 || ::dup2(stopFd, 2) < 0 ||
        ::dup2(outFd, kOutcomeFd) < 0 || ::close_range(4, ~0U, 0) != 0)
        ::_exit(kWorkerPipeStatus);

    // The battle in play watches `stop`, this process's own copy of the
    // caller's flag: it goes up when the parent closes the stop pipe.
    auto& ownStop = const_cast<std::atomic<bool>&>(stop);
    std::thread watcher([&ownStop] {
        char c = 0;
        for (;;) {
            const ssize_t n = ::read(kStopFd, &c, 1);
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            break;
        }
        ownStop.store(true);
        interruptStepDelays();
    });
    watcher.detach();

    try {
        WorkerSide side(page, window, textLimit, count, stop);
        while (const std::optional<std::uint64_t> offset = side.nextBattle()) {
            BattleOutcome outcome = play(first + *offset);
            if (!side.claimSending(*offset, outcome.log.size()))
                continue;  // another play of it came first
            Message m{kMagic, *offset, outcome.index, outcome.log.size(), outcome.record};
            if (!writeAll(kOutcomeFd, &m, sizeof m) || !writeAll(kOutcomeFd, outcome.log.data(), outcome.log.size()))
                ::_exit(kWorkerPipeStatus);
        }
    } catch (...) {
        ::_exit(kWorkerExceptionStatus);
    }
    // _exit: the copies of the parent's buffers and destructors are not this
    // process's to flush or run.
    ::_exit(0);
}

// What a worker's status says, for a message; empty when it ended well.
std::string failureOf(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::sigdescr_np(sig);
        return "was killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        const int code = WEXITSTATUS(status);
        return "ended with status " + std::to_string(code) +
               (code == kWorkerExceptionStatus ? " (an error while playing a battle)"
                : code == kWorkerPipeStatus    ? " (it could not reach the program)"
                                               : "");
    }
    return {};
}

// A worker as the parent sees it: its process and the outcome being read
// from its pipe.
struct Worker {
    pid_t pid = -1;
    int fd = -1;  // the read end of its outcome pipe; -1 once it is closed
    Message header{};
    std::size_t headerRead = 0;
    std::string log;
    std::size_t logRead = 0;
    int status = 0;  // as waitpid gave it, once reaped
};

// The parent's side of a run: starts the workers, reads their outcomes,
// keeps them for the order and makes sure that none outlives it.
class ParentSide {
public:
    ParentSide(unsigned jobs, std::size_t window, std::size_t textLimit, std::uint64_t first, std::uint64_t count,
               const BattleScheduler::Play& play, const std::atomic<bool>& stop)
        : page_(window), window_(window), count_(count), stop_(stop), held_(window)
    {
        int stopPipe[2];
        if (::pipe2(stopPipe, O_CLOEXEC) != 0)
            throw WorkerFailure(std::string("cannot make a pipe for the worker processes: ") + std::strerror(errno));
        stopWrite_ = stopPipe[1];
        const pid_t self = ::getpid();
        workers_.reserve(jobs);
        try {
            for (unsigned i = 0; i < jobs; ++i) {
                int outcomePipe[2];
                if (::pipe2(outcomePipe, O_CLOEXEC) != 0)
                    throw WorkerFailure(std::string("cannot make a pipe for a worker process: ") +
                                        std::strerror(errno));
                // Room for a few battles' logs, so that a worker seldom waits
                // for the parent to read; the default serves too.
                ::fcntl(outcomePipe[1], F_SETPIPE_SZ, 1 << 18);
                const pid_t pid = ::fork();
                if (pid == 0)
                    workerMain(self, stopPipe[0], outcomePipe[1], page_, window, textLimit, first, count, play, stop);
                const int forkErrno = errno;
                ::close(outcomePipe[1]);
                if (pid < 0) {
                    ::close(outcomePipe[0]);
                    throw WorkerFailure(std::string("cannot start a worker process: ") + std::strerror(forkErrno));
                }
                ::fcntl(outcomePipe[0], F_SETFL, O_NONBLOCK);
                Worker w;
                w.pid = pid;
                w.fd = outcomePipe[0];
                workers_.push_back(std::move(w));
            }
        } catch (...) {
            ::close(stopPipe[0]);
            killAll();
            throw;
        }
        ::close(stopPipe[0]);
    }

    ~ParentSide() { killAll(); }
    ParentSide(const ParentSide&) = delete;
    ParentSide& operator=(const ParentSide&) = delete;

    bool ready(std::uint64_t offset) const
    {
        const auto& h = held_[offset % window_];
        return h && h->offset == offset;
    }

    // Reads what the workers send until the outcome at `offset` is there,
    // `stop` is up or `timeout` has passed; true when it is there. (Woken
    // by every outcome: measured under load, sleeping until the awaited one
    // came was slower.)
    bool waitFor(std::uint64_t offset, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!ready(offset) && !stop_.load(std::memory_order_relaxed)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(static_cast<int>(left.count())))
                break;
        }
        return ready(offset);
    }

    // Takes the outcome at `offset`, which must be ready, and frees its slot
    // for the battle `window` further on.
    BattleOutcome take(std::uint64_t offset)
    {
        std::optional<Held>& h = held_[offset % window_];
        BattleOutcome outcome = std::move(h->outcome);
        h.reset();
        Shared& s = page_.shared();
        s.heldText.fetch_sub(outcome.log.size(), std::memory_order_relaxed);
        page_.slots()[offset % window_].store(tag(offset + window_, kPlaying));
        s.delivered.store(offset + 1);
        s.moved.fetch_add(1);
        if (s.waiting.load() > 0)
            futexWakeAll(s.moved);
        return outcome;
    }

    // Ends the run: no battle starts from here on, the battles in play are
    // asked to stop, and what the workers still send is read until every
    // one of them has gone. Throws WorkerFailure if one failed. After a
    // stop, a worker still there after `grace` is killed: what it plays
    // would only be dropped.
    void finish(bool stopped, std::chrono::milliseconds grace = std::chrono::seconds(5))
    {
        Shared& s = page_.shared();
        s.stopping.store(1);
        s.moved.fetch_add(1);
        futexWakeAll(s.moved);
        ::close(stopWrite_);
        stopWrite_ = -1;
        const auto until = std::chrono::steady_clock::now() + grace;
        for (;;) {
            int timeoutMs = -1;
            if (stopped) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    for (Worker& w : workers_)
                        if (w.fd >= 0)
                            abandon(w);
                    break;
                }
                timeoutMs = static_cast<int>(left.count());
            }
            if (!pump(timeoutMs))
                break;
        }
        for (Worker& w : workers_) {
            const int status = reap(w);
            const std::string failure = failureOf(status);
            if (!failure.empty())
                fail(w, failure);
        }
    }

private:
    // Waits up to `timeoutMs` (-1: no limit) for data from the workers and
    // reads all there is. False when every pipe is closed.
    bool pump(int timeoutMs)
    {
        std::vector<pollfd> fds;
        std::vector<Worker*> whose;
        for (Worker& w : workers_)
            if (w.fd >= 0) {
                fds.push_back({w.fd, POLLIN, 0});
                whose.push_back(&w);
            }
        if (fds.empty())
            return false;
        const int n = ::poll(fds.data(), fds.size(), timeoutMs);
        if (n < 0 && errno != EINTR)
            throw WorkerFailure(std::string("cannot wait for the worker processes: ") + std::strerror(errno));
        for (std::size_t i = 0; n > 0 && i < fds.size(); ++i)
            if (fds[i].revents != 0)
                readFrom(*whose[i]);
        return true;
    }

    void readFrom(Worker& w)
    {
        for (;;) {
            char* into = nullptr;
            std::size_t want = 0;
            if (w.headerRead < sizeof(Message)) {
                into = reinterpret_cast<char*>(&w.header) + w.headerRead;
                want = sizeof(Message) - w.headerRead;
            } else {
                into = w.log.data() + w.logRead;
                want = w.log.size() - w.logRead;
            }
            const ssize_t n = want == 0 ? 0 : ::read(w.fd, into, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            if (n < 0)
                fail(w, std::string("could not be read from: ") + std::strerror(errno));
            if (n == 0 && want != 0) {
                // The worker closed its pipe: it has ended, well or not.
                const int status = reap(w);
                const std::string failure = failureOf(status);
                if (!failure.empty())
                    fail(w, failure);
                if (w.headerRead != 0)
                    fail(w, "ended in the middle of an outcome");
                ::close(w.fd);
                w.fd = -1;
                return;
            }
            if (w.headerRead < sizeof(Message)) {
                w.headerRead += static_cast<std::size_t>(n);
                if (w.headerRead < sizeof(Message))
                    continue;
                checkHeader(w);
                w.log.assign(w.header.logSize, '\0');
                w.logRead = 0;
            } else {
                w.logRead += static_cast<std::size_t>(n);
            }
            if (w.logRead == w.log.size())
                accept(w);
        }
    }

    void checkHeader(Worker& w)
    {
        const Message& m = w.header;
        const std::uint64_t offset = m.offset;
        unsigned char flags[3];
        std::memcpy(&flags[0], &m.record.completed, 1);
        std::memcpy(&flags[1], &m.record.cut, 1);
        std::memcpy(&flags[2], &m.record.stalled, 1);
        const int reason = static_cast<int>(m.record.reason);
        const Shared& s = page_.shared();
        if (m.magic != kMagic || m.logSize > kMaxLogSize || offset >= count_ || flags[0] > 1 || flags[1] > 1 ||
            flags[2] > 1 || reason < static_cast<int>(EndReason::None) || reason > static_cast<int>(EndReason::RaidLoss))
            fail(w, "sent a malformed outcome");
        if (offset < s.delivered.load() || offset >= s.delivered.load() + window_ ||
            page_.slots()[offset % window_].load() != tag(offset, kSending) || ready(offset))
            fail(w, "sent an outcome that was not its to send");
    }

    void accept(Worker& w)
    {
        Held h;
        h.offset = w.header.offset;
        h.outcome.index = w.header.index;
        h.outcome.record = w.header.record;
        h.outcome.log = std::move(w.log);
        w.log.clear();
        w.headerRead = 0;
        w.logRead = 0;
        held_[h.offset % window_] = std::move(h);
    }

    // Kills a worker that is no longer needed, dropping what it was sending.
    void abandon(Worker& w)
    {
        if (w.pid > 0)
            ::kill(w.pid, SIGKILL);
        reap(w);
        w.status = 0;
        ::close(w.fd);
        w.fd = -1;
    }

    int reap(Worker& w)
    {
        int status = 0;
        if (w.pid > 0) {
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            w.pid = -1;
            w.status = status;
        }
        return w.status;
    }

    [[noreturn]] void fail(Worker& w, const std::string& what)
    {
        const std::size_t number = static_cast<std::size_t>(&w - workers_.data()) + 1;
        killAll();
        throw WorkerFailure("worker process " + std::to_string(number) + " of " + std::to_string(workers_.size()) +
                            " " + what);
    }

    // Kills and reaps every worker still there and closes every pipe.
    void killAll()
    {
        if (stopWrite_ >= 0) {
            ::close(stopWrite_);
            stopWrite_ = -1;
        }
        for (Worker& w : workers_)
            if (w.pid > 0)
                ::kill(w.pid, SIGKILL);
        for (Worker& w : workers_) {
            reap(w);
            if (w.fd >= 0) {
                ::close(w.fd);
                w.fd = -1;
            }
        }
    }

    SharedPage page_;
    const std::size_t window_;
    const std::uint64_t count_;
    const std::atomic<bool>& stop_;
    int stopWrite_ = -1;
    std::vector<Worker> workers_;
    struct Held {
        std::uint64_t offset = 0;
        BattleOutcome outcome;
    };
    std::vector<std::optional<Held>> held_;
};

}  // namespace

std::uint64_t playInWorkerProcesses(unsigned jobs, std::size_t window, std::size_t textLimit, std::uint64_t first,
                                    std::uint64_t count, const BattleScheduler::Play& play,
                                    const BattleScheduler::Deliver& deliver, const BattleScheduler::Tick& tick,
                                    const std::atomic<bool>& stop, std::chrono::milliseconds tickInterval)
{
    ParentSide parent(static_cast<unsigned>(std::min<std::uint64_t>(jobs, count)), window, textLimit, first, count,
                      play, stop);
    return deliverInOrder(parent, count, deliver, tick, stop, tickInterval,
                          [&](bool stopped) { parent.finish(stopped); });
}
