#include "batch/BattleScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Workers = BattleScheduler::Workers;

// A mutex that works across processes as well as threads.
class SharedMutex {
public:
    SharedMutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~SharedMutex() { pthread_mutex_destroy(&mutex_); }
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

// A T in memory that a worker process forked later shares with the test,
// so that what the plays note there is seen whichever kind of worker plays.
template <class T>
class InSharedMemory {
public:
    InSharedMemory()
    {
        void* p = ::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap");
        value_ = new (p) T;
    }
    ~InSharedMemory()
    {
        value_->~T();
        ::munmap(value_, sizeof(T));
    }
    InSharedMemory(const InSharedMemory&) = delete;
    InSharedMemory& operator=(const InSharedMemory&) = delete;
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

private:
    T* value_;
};

constexpr std::size_t kMaxBattles = 1200;

// A stand-in battle that takes a pseudo-random time, so that later battles
// often finish before earlier ones, and keeps count of the battles started
// and of how far the workers run ahead of the output.
struct FakeBattles {
    SharedMutex mutex;
    std::atomic<unsigned char> started[kMaxBattles]{};
    std::uint64_t delivered = 0;  // read under the mutex by the workers
    std::uint64_t maxAhead = 0;

    std::size_t startedCount() const
    {
        return static_cast<std::size_t>(std::count_if(std::begin(started), std::end(started),
                                                      [](const auto& s) { return s.load() != 0; }));
    }

    BattleOutcome play(std::uint64_t index)
    {
        started[index % kMaxBattles].store(1);
        std::mt19937 random(static_cast<unsigned>(index));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        BattleOutcome o;
        o.index = index;
        o.record.completed = true;
        o.record.seed = static_cast<std::uint32_t>(index * 7);
        o.log = "battle " + std::to_string(index) + "\n";
        return o;
    }
};

BattleOutcome completedOutcome(std::uint64_t index, std::string log = {})
{
    BattleOutcome o;
    o.index = index;
    o.record.completed = true;
    o.log = std::move(log);
    return o;
}

std::string nameOf(const testing::TestParamInfo<Workers>& info)
{
    return info.param == Workers::Processes ? "Processes" : "Threads";
}

// Every behaviour of the scheduler holds for either kind of worker.
class BattleSchedulerWorkers : public testing::TestWithParam<Workers> {};

INSTANTIATE_TEST_SUITE_P(Workers, BattleSchedulerWorkers, testing::Values(Workers::Threads, Workers::Processes), nameOf);

}  // namespace

TEST_P(BattleSchedulerWorkers, DeliversEveryBattleOnceInIndexOrderWithinTheWindow)
{
    struct Case {
        unsigned jobs;
        std::size_t window;
        std::uint64_t first, count;
    };
    for (const Case c : {Case{1, 0, 0, 20}, Case{8, 0, 0, 200}, Case{8, 3, 1000, 60}, Case{16, 1, 5, 30},
                         Case{32, 0, 0, 5}}) {
        InSharedMemory<FakeBattles> fake;
        std::vector<std::uint64_t> order;
        std::atomic<bool> stop{false};
        ::BattleScheduler scheduler(c.jobs, c.window, 0, GetParam());
        auto play = [&](std::uint64_t index) {
            {
                std::lock_guard lock(fake->mutex);
                // A second play of the battle next in order may begin after
                // its first play has already gone out; it is then behind the
                // output, not ahead of it.
                const std::uint64_t position = index - c.first;
                if (position + 1 > fake->delivered)
                    fake->maxAhead = std::max(fake->maxAhead, position + 1 - fake->delivered);
            }
            return fake->play(index);
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_EQ(o.log, "battle " + std::to_string(o.index) + "\n");
            EXPECT_EQ(o.record.seed, static_cast<std::uint32_t>(o.index * 7));
            order.push_back(o.index);
            std::lock_guard lock(fake->mutex);
            ++fake->delivered;
        };
        const std::uint64_t n = scheduler.run(c.first, c.count, play, deliver, [] {}, stop);
        EXPECT_EQ(n, c.count);
        ASSERT_EQ(order.size(), c.count);
        for (std::uint64_t i = 0; i < c.count; ++i)
            EXPECT_EQ(order[i], c.first + i);
        // The window's outcomes, and the one being delivered.
        EXPECT_LE(fake->maxAhead, scheduler.window() + 1) << c.jobs << " jobs";
    }
}

TEST_P(BattleSchedulerWorkers, AnEmptyRunPlaysNothing)
{
    std::atomic<bool> stop{false};
    InSharedMemory<std::atomic<int>> played;
    int delivered = 0;
    ::BattleScheduler scheduler(4, 0, 0, GetParam());
    const auto n = scheduler.run(
        0, 0, [&](std::uint64_t) { ++*played; return BattleOutcome{}; }, [&](BattleOutcome&) { ++delivered; },
        [] {}, stop);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(played->load(), 0);
    EXPECT_EQ(delivered, 0);
}

TEST_P(BattleSchedulerWorkers, AStopStartsNoNewBattleAndDeliversOnlyTheCompletedPrefix)
{
    // The stop goes up as battle 10 is handed over, as the run's own
    // interrupt does; the battles that see it give up, as a real one does
    // at its next step.
    struct Seen {
        std::atomic<unsigned> startedAfterStop{0};
    };
    for (const unsigned jobs : {1u, 4u, 16u}) {
        InSharedMemory<FakeBattles> fake;
        InSharedMemory<Seen> seen;
        std::atomic<bool> stop{false};
        std::vector<std::uint64_t> order;
        auto play = [&](std::uint64_t index) {
            if (stop.load())
                ++seen->startedAfterStop;
            BattleOutcome o = fake->play(index);
            if (stop.load() && index % 2 == 1)
                o.record.completed = false;
            return o;
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_TRUE(o.record.completed);
            order.push_back(o.index);
            if (o.index == 10)
                stop.store(true);
        };
        ::BattleScheduler scheduler(jobs, 0, 0, GetParam());
        const std::uint64_t n = scheduler.run(0, 1000, play, deliver, [] {}, stop);
        EXPECT_EQ(n, order.size());
        EXPECT_GE(n, 11u);
        EXPECT_LT(n, 1000u);
        for (std::uint64_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], i);
        // A worker may be between claiming and starting when the flag goes
        // up, never more than one per worker.
        EXPECT_LE(seen->startedAfterStop.load(), jobs) << jobs << " jobs";
        EXPECT_LE(fake->startedCount(), 11u + scheduler.window() + jobs) << jobs << " jobs";
    }
}

TEST_P(BattleSchedulerWorkers, ABattleInPlayStopsWhenTheRunDoes)
{
    // Battle 0 plays until it sees the stop: the run's stop reaches a battle
    // already in play, on either kind of worker.
    for (const unsigned jobs : {2u, 5u}) {
        std::atomic<bool> stop{false};
        std::vector<std::uint64_t> order;
        auto play = [&](std::uint64_t index) {
            if (index != 0)
                return completedOutcome(index);
            for (int i = 0; i < 20000 && !stop.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            BattleOutcome o = completedOutcome(index);
            o.record.completed = false;
            return o;
        };
        int ticks = 0;
        auto tick = [&] {
            if (++ticks == 3)
                stop.store(true);
        };
        const auto start = std::chrono::steady_clock::now();
        ::BattleScheduler scheduler(jobs, 8, 0, GetParam());
        EXPECT_EQ(scheduler.run(0, 100, play, [&](BattleOutcome& o) { order.push_back(o.index); }, tick, stop,
                                std::chrono::milliseconds(5)),
                  0u);
        EXPECT_TRUE(order.empty());
        // Far below the 20 s that battle 0 would play on without the stop.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << jobs << " jobs";
    }
}

TEST_P(BattleSchedulerWorkers, TicksWhileItWaits)
{
    for (const unsigned jobs : {1u, 2u}) {
        std::atomic<bool> stop{false};
        int ticks = 0;
        ::BattleScheduler scheduler(jobs, 0, 0, GetParam());
        scheduler.run(
            0, jobs,
            [](std::uint64_t index) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                return completedOutcome(index);
            },
            [](BattleOutcome&) {}, [&] { ++ticks; }, stop, std::chrono::milliseconds(5));
        EXPECT_GE(ticks, 3) << jobs << " jobs";
    }
}

TEST_P(BattleSchedulerWorkers, AWorkerHeldUpHoldsUpNobody)
{
    // The first play of battle 0 stands for a worker that the machine keeps
    // off its core: it returns only once every later battle has been handed
    // over, which needs a second play of battle 0 by another worker.
    struct Plays {
        SharedMutex mutex;
        int ofFirst = 0;
        std::atomic<bool> lastDelivered{false};
        std::atomic<bool> heldUpReturnedLate{false};
    };
    struct Case {
        unsigned jobs;
        std::size_t window;
    };
    for (const Case c : {Case{2, 1}, Case{4, 8}, Case{8, 32}}) {
        const std::uint64_t count = 300;
        InSharedMemory<Plays> plays;
        std::vector<std::uint64_t> order;
        std::atomic<bool> stop{false};
        auto play = [&](std::uint64_t index) {
            if (index == 0) {
                int n = 0;
                {
                    std::lock_guard lock(plays->mutex);
                    n = ++plays->ofFirst;
                }
                if (n == 1) {
                    for (int i = 0; i < 20000 && !plays->lastDelivered.load(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    plays->heldUpReturnedLate.store(plays->lastDelivered.load());
                }
            }
            return completedOutcome(index, "battle " + std::to_string(index) + "\n");
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_EQ(o.log, "battle " + std::to_string(o.index) + "\n");
            order.push_back(o.index);
            if (o.index == count - 1)
                plays->lastDelivered.store(true);
        };
        ::BattleScheduler scheduler(c.jobs, c.window, 0, GetParam());
        EXPECT_EQ(scheduler.run(0, count, play, deliver, [] {}, stop), count);
        ASSERT_EQ(order.size(), count);
        for (std::uint64_t i = 0; i < count; ++i)
            EXPECT_EQ(order[i], i);
        EXPECT_TRUE(plays->heldUpReturnedLate.load()) << c.jobs << " jobs: the run waited for the held-up worker";
        EXPECT_GE(plays->ofFirst, 2);
    }
}

TEST_P(BattleSchedulerWorkers, HeldBackLogTextStaysWithinItsLimit)
{
    // Logs of 10 000 bytes, 5 battles' worth of text allowed: workers that
    // run ahead of a slow battle stop claiming new ones at the limit.
    constexpr std::uint64_t kBattles = 60;
    struct Held {
        SharedMutex mutex;
        bool finished[kBattles]{};  // played, not yet handed over
        std::uint64_t next = 0;     // the next to be handed over
        std::size_t maxHeld = 0;
    };
    const std::size_t logSize = 10000, textLimit = 5 * logSize;
    for (const unsigned jobs : {2u, 6u}) {
        InSharedMemory<Held> held;
        std::atomic<bool> stop{false};
        auto play = [&](std::uint64_t index) {
            // Every tenth battle is slow, so that the others pile up behind it.
            std::this_thread::sleep_for(std::chrono::microseconds(index % 10 == 0 ? 20000 : 200));
            BattleOutcome o = completedOutcome(index, std::string(logSize, static_cast<char>('a' + index % 26)));
            std::lock_guard lock(held->mutex);
            // A second play of a battle already handed over is dropped.
            if (index >= held->next)
                held->finished[index] = true;
            const auto n = static_cast<std::size_t>(std::count(std::begin(held->finished), std::end(held->finished), true));
            held->maxHeld = std::max(held->maxHeld, n * logSize);
            return o;
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_EQ(o.log, std::string(logSize, static_cast<char>('a' + o.index % 26)));
            std::lock_guard lock(held->mutex);
            EXPECT_EQ(o.index, held->next++);
            held->finished[o.index] = false;
        };
        ::BattleScheduler scheduler(jobs, 0, textLimit, GetParam());
        EXPECT_EQ(scheduler.textLimit(), textLimit);
        EXPECT_EQ(scheduler.run(0, kBattles, play, deliver, [] {}, stop), kBattles);
        // Claimed below the limit, one a worker may end above it, and the
        // one being handed over.
        EXPECT_LE(held->maxHeld, textLimit + (jobs + 1) * logSize) << jobs << " jobs";
    }
}

TEST_P(BattleSchedulerWorkers, WorkersWaitForASlowOutputWithinTheWindow)
{
    // The output, not a worker, is what is slow here: the workers wait for
    // it rather than run further ahead than the window.
    struct Ahead {
        SharedMutex mutex;
        std::atomic<unsigned char> played[100]{};
        std::uint64_t delivered = 0, maxAhead = 0;
    };
    for (const unsigned jobs : {1u, 3u, 8u}) {
        InSharedMemory<Ahead> ahead;
        std::atomic<bool> stop{false};
        auto play = [&](std::uint64_t index) {
            std::lock_guard lock(ahead->mutex);
            ahead->played[index].store(1);
            ahead->maxAhead = std::max(ahead->maxAhead, index - ahead->delivered + 1);
            return completedOutcome(index);
        };
        auto deliver = [&](BattleOutcome&) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            std::lock_guard lock(ahead->mutex);
            ++ahead->delivered;
        };
        ::BattleScheduler scheduler(jobs, 4, 0, GetParam());
        EXPECT_EQ(scheduler.run(0, 100, play, deliver, [] {}, stop), 100u);
        EXPECT_LE(ahead->maxAhead, 5u) << jobs << " jobs";
        EXPECT_TRUE(std::all_of(std::begin(ahead->played), std::end(ahead->played), [](const auto& p) { return p.load() != 0; }));
    }
}

TEST(BattleScheduler, OneJobOrAThreadRunPlaysInThisProcess)
{
    EXPECT_EQ(BattleScheduler(1, 0, 0, Workers::Processes).workers(), Workers::Threads);
    EXPECT_EQ(BattleScheduler(4).workers(), Workers::Threads);
    EXPECT_EQ(BattleScheduler(4, 0, 0, Workers::Processes).workers(), Workers::Processes);
    // A one-battle run of several jobs plays in this process as well.
    const pid_t self = ::getpid();
    std::atomic<bool> stop{false};
    pid_t playedIn = 0;
    BattleScheduler(4, 0, 0, Workers::Processes).run(
        0, 1, [&](std::uint64_t i) { playedIn = ::getpid(); return completedOutcome(i); }, [](BattleOutcome&) {},
        [] {}, stop);
    EXPECT_EQ(playedIn, self);
}

TEST(BattleScheduler, AFailingWorkerProcessFailsTheRunAndSaysHow)
{
    // Battle 37 ends its worker the way each case says, part way through a
    // run of several jobs.
    struct Case {
        const char* name;
        void (*end)();
        const char* message;
    };
    const Case cases[] = {
        {"killed", [] { ::kill(::getpid(), SIGKILL); }, "was killed by signal 9 (Killed)"},
        {"crashed", [] { std::raise(SIGSEGV); }, "was killed by signal 11 (Segmentation fault)"},
        {"aborted", [] { std::abort(); }, "was killed by signal 6 (Aborted)"},
        // The stop signals, which a worker ignores, do not end it.
        {"interrupted", [] { std::raise(SIGINT); std::raise(SIGTERM); std::raise(SIGHUP); ::_exit(5); },
         "ended with status 5"},
        {"threw", [] { throw std::runtime_error("no memory"); }, "ended with status 70 (an error while playing a battle)"},
        // Descriptor 3 of a worker is its outcome pipe: what else comes down
        // it is caught, whole or cut short.
        {"garbled", [] { const std::string junk(200, 'x'); (void)!::write(3, junk.data(), junk.size()); },
         "sent a malformed outcome"},
        {"cut short", [] { (void)!::write(3, "ZBO", 3); ::_exit(0); }, "ended in the middle of an outcome"},
    };
    for (const Case& c : cases) {
        for (const unsigned jobs : {2u, 8u}) {
            std::atomic<bool> stop{false};
            std::uint64_t delivered = 0;
            auto play = [&](std::uint64_t index) {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                if (index == 37)
                    c.end();
                return completedOutcome(index);
            };
            BattleScheduler scheduler(jobs, 0, 0, Workers::Processes);
            try {
                scheduler.run(0, 200, play, [&](BattleOutcome&) { ++delivered; }, [] {}, stop);
                ADD_FAILURE() << c.name << ", " << jobs << " jobs: the run went on";
            } catch (const WorkerFailure& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find(" of " + std::to_string(jobs) + " " + c.message), std::string::npos)
                    << c.name << ": " << what;
                EXPECT_EQ(what.rfind("worker process ", 0), 0u) << what;
            }
            // Nothing past the failed battle went out.
            EXPECT_LE(delivered, 37u) << c.name;
        }
    }
}

TEST(BattleScheduler, AWorkerProcessHoldsOnlyItsPipesAndLeavesTheStopSignalsToItsParent)
{
    struct Seen {
        std::atomic<int> descriptors{-1};
        std::atomic<int> stopSignalsIgnored{-1};
        std::atomic<int> writableStandardStreams{-1};
    };
    InSharedMemory<Seen> seen;
    std::atomic<bool> stop{false};
    auto play = [&](std::uint64_t index) {
        if (index == 0) {
            // Listing the folder opens one descriptor of its own.
            int n = -1;
            for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
                (void)e;
                ++n;
            }
            seen->descriptors.store(n);
            int ignored = 0;
            for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
                struct sigaction a {};
                ::sigaction(sig, nullptr, &a);
                ignored += a.sa_handler == SIG_IGN;
            }
            seen->stopSignalsIgnored.store(ignored);
            seen->writableStandardStreams.store((::write(1, "x", 1) == 1) + (::write(2, "x", 1) == 1));
        }
        return completedOutcome(index);
    };
    BattleScheduler(3, 0, 0, Workers::Processes).run(0, 30, play, [](BattleOutcome&) {}, [] {}, stop);
    EXPECT_EQ(seen->descriptors.load(), 4);  // 0 to 3: the stop pipe thrice and the outcome pipe
    EXPECT_EQ(seen->stopSignalsIgnored.load(), 4);
    EXPECT_EQ(seen->writableStandardStreams.load(), 0);
}

TEST(BattleScheduler, WorkerProcessesEndWithTheirParent)
{
    // A parent of its own, killed outright in the middle of a run: its
    // workers, whose pids it noted here, must end with it.
    struct Pids {
        std::atomic<int> count{0};
        std::atomic<pid_t> pid[4]{};
    };
    InSharedMemory<Pids> pids;
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        std::atomic<bool> stop{false};
        auto play = [&](std::uint64_t index) {
            if (index < 4) {
                pids->pid[index].store(::getpid());
                ++pids->count;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return completedOutcome(index);
        };
        BattleScheduler(4, 0, 0, Workers::Processes).run(0, 100000, play, [](BattleOutcome&) {}, [] {}, stop);
        ::_exit(0);
    }
    for (int i = 0; i < 2000 && pids->count.load() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    ASSERT_EQ(pids->count.load(), 4);
    // Gone, or a zombie that nobody but its new parent can reap.
    auto ended = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = all.rfind(')');
        return close == std::string::npos || close + 2 >= all.size() || all[close + 2] == 'Z' || all[close + 2] == 'X';
    };
    bool allEnded = false;
    for (int i = 0; i < 500 && !allEnded; ++i) {
        allEnded = true;
        for (const auto& p : pids->pid)
            allEnded = allEnded && ended(p.load());
        if (!allEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(allEnded);
}
