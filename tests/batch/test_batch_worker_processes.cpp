// The program with its battles played in worker processes: the same output
// for any --jobs, what a worker's death does to a run, and that no worker
// outlives the program or holds more than it needs.

#include "BatchTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The worker processes of `pid`, once it has `count` of them (empty if it
// has not within 20 s).
std::vector<pid_t> workersOf(pid_t pid, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<pid_t> children;
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        for (pid_t c = 0; in >> c;)
            children.push_back(c);
        if (children.size() >= count)
            return children;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

// The state letter of process `pid` ('R', 'S', 'Z'...), or 0 once it is gone.
char stateOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
}

// A process that has ended: gone, or a zombie waiting for its new parent.
bool ended(pid_t pid)
{
    const char s = stateOf(pid);
    return s == 0 || s == 'Z' || s == 'X';
}

bool allEndWithin(const std::vector<pid_t>& pids, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool all = true;
        for (const pid_t p : pids)
            all = all && ended(p);
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

// A long run: many battles, each step delayed, so that it is still playing
// whenever the test acts on it.
const std::vector<std::string> kLongRun{"--battles", "1000000", "--seed", "4", "--delay", "1", "--stats-only"};

}  // namespace

TEST(BatchWorkerProcesses, EveryCommandWritesTheSameForAnyNumberOfJobs)
{
    ScratchDirectory scenarios;
    runOk({"--save-scenario", scenarios.file("a.json")});
    runOk({"--life-radar", "200", "--save-scenario", scenarios.file("b.json")});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool csv;
    };
    const Case cases[] = {
        {"run with its log", {"--battles", "60", "--seed", "9"}, true},
        {"run's results", {"--battles", "300", "--seed", "2", "--stats-only"}, true},
        {"sweep", {"sweep", "--battles", "40", "--seed", "3", "--vary", "life-radar=100,200,300"}, true},
        {"compare", {"compare", scenarios.file("a.json"), scenarios.file("b.json"), "--battles", "50", "--seed", "5"},
         false},
    };
    for (const Case& c : cases) {
        std::string out[3], err[3], json[3], csv[3];
        const char* jobs[3] = {"1", "4", "15"};
        for (int i = 0; i < 3; ++i) {
            ScratchDirectory dir;
            std::vector<std::string> args = with(c.args, {"--jobs", jobs[i], "--json", dir.file("r.json")});
            if (c.csv)
                args = with(args, {"--csv", dir.file("r.csv")});
            const ProcessResult r = runOk(args);
            out[i] = r.out;
            err[i] = r.err;
            json[i] = readFile(dir.file("r.json"));
            csv[i] = c.csv ? readFile(dir.file("r.csv")) : "";
            EXPECT_FALSE(json[i].empty()) << c.name;
            EXPECT_FALSE(out[i].empty()) << c.name;
        }
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(out[i], out[0]) << c.name << ", --jobs " << jobs[i];
            EXPECT_EQ(err[i], err[0]) << c.name << ", --jobs " << jobs[i];
            EXPECT_EQ(json[i], json[0]) << c.name << ", --jobs " << jobs[i];
            EXPECT_EQ(csv[i], csv[0]) << c.name << ", --jobs " << jobs[i];
        }
    }
}

TEST(BatchWorkerProcesses, AWorkerKilledMidRunFailsTheRunAndLeavesNoFile)
{
    for (const int sig : {SIGKILL, SIGSEGV}) {
        ScratchDirectory dir;
        Subprocess child(kBatchExe, with(kLongRun, {"--jobs", "4", "--json", dir.file("run.json")}));
        const std::vector<pid_t> workers = workersOf(child.pid(), 4);
        ASSERT_EQ(workers.size(), 4u);
        std::this_thread::sleep_for(100ms);
        ::kill(workers[2], sig);
        const ProcessResult r = child.finish();
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("zarnik-batch: worker process "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" of 4 was killed by signal " + std::to_string(sig) + " ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; no result file was written\n"), std::string::npos) << r.err;
        EXPECT_TRUE(dir.entries().empty()) << dir.entries().front();
        EXPECT_TRUE(allEndWithin(workers, 10s));
    }
}

TEST(BatchWorkerProcesses, TheWorkersEndWithTheProgram)
{
    // Killed outright, the program can do nothing for its workers: they
    // die with it all the same.
    Subprocess child(kBatchExe, with(kLongRun, {"--jobs", "5"}));
    const std::vector<pid_t> workers = workersOf(child.pid(), 5);
    ASSERT_EQ(workers.size(), 5u);
    child.signal(SIGKILL);
    child.finish();
    EXPECT_TRUE(allEndWithin(workers, 10s));
}

TEST(BatchWorkerProcesses, AWorkerLeavesTheStopSignalsToTheProgramAndHoldsOnlyItsPipes)
{
    Subprocess child(kBatchExe, with(kLongRun, {"--jobs", "3"}));
    const std::vector<pid_t> workers = workersOf(child.pid(), 3);
    ASSERT_EQ(workers.size(), 3u);
    // Its descriptors: the pipe it watches for the stop (also as standard
    // output and error, which nothing can write to) and its outcome pipe.
    const std::string fds = "/proc/" + std::to_string(workers[0]) + "/fd";
    std::vector<std::string> open;
    for (const auto& e : std::filesystem::directory_iterator(fds))
        open.push_back(e.path().filename().string());
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string>{"0", "1", "2", "3"}));
    const auto target = [&](const char* fd) { return std::filesystem::read_symlink(fds + "/" + fd).string(); };
    EXPECT_EQ(target("1"), target("0"));
    EXPECT_EQ(target("2"), target("0"));
    EXPECT_NE(target("3"), target("0"));
    EXPECT_EQ(target("0").rfind("pipe:", 0), 0u) << target("0");

    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        ::kill(workers[1], sig);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(ended(workers[1]));
    // The program's own stop ends them all.
    child.signal(SIGTERM);
    const ProcessResult r = child.finish();
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_TRUE(allEndWithin(workers, 10s));
}

TEST(BatchWorkerProcesses, ACtrlCAtAnyMomentLeavesAResumableRunWithTheSameResult)
{
    const std::vector<std::string> run{"--battles", "2000", "--seed", "6"};
    ScratchDirectory reference;
    runOk(with(run, {"--jobs", "1", "--json", reference.file("run.json"), "--csv", reference.file("run.csv"),
                     "--stats-only"}));
    const std::string json = readFile(reference.file("run.json")), csv = readFile(reference.file("run.csv"));
    std::mt19937 random(19);
    for (const char* jobs : {"1", "4", "15"}) {
        for (int round = 0; round < 3; ++round) {
            ScratchDirectory dir;
            const auto after = std::chrono::milliseconds(random() % 400);
            Subprocess child(kBatchExe, with(run, {"--jobs", jobs, "--json", dir.file("run.json"), "--csv",
                                                   dir.file("run.csv"), "--stats-only"}));
            std::this_thread::sleep_for(after);
            child.signal(SIGINT);
            const ProcessResult r = child.finish();
            const std::string at = std::string("--jobs ") + jobs + ", Ctrl-C after " + std::to_string(after.count()) + " ms";
            if (r.status == 130) {
                // What was kept resumes into the result an uninterrupted run
                // gives.
                EXPECT_EQ(dir.entries(), (std::vector<std::string>{"run.csv.partial", "run.json.partial"})) << at;
                const ProcessResult resumed = runBatchProgram({"--resume", dir.file("run.json.partial"), "--jobs", jobs});
                EXPECT_EQ(resumed.status, 0) << at << ": " << resumed.err;
            } else {
                EXPECT_EQ(r.status, 0) << at << ": " << r.err;
            }
            EXPECT_EQ(readFile(dir.file("run.json")), json) << at;
            EXPECT_EQ(readFile(dir.file("run.csv")), csv) << at;
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"run.csv", "run.json"})) << at;
        }
    }
}

TEST(BatchWorkerProcesses, TheProgressLineShowsTheSimulatedTimeOfABattleInAWorker)
{
    // The battle waited for plays in a worker process: its steps must
    // reach the progress line all the same, minutes of battle in well under
    // a second at a millisecond a step.
    Subprocess child(kBatchExe, {"--battles", "8", "--seed", "2", "--delay", "1", "--jobs", "4"}, true);
    const std::regex going("battle 0 still going, [1-9][0-9]* min [0-9]+ s simulated");
    EXPECT_TRUE(child.readUntil([&](const std::string& err) { return std::regex_search(err, going); }, 30s,
                                &ProcessResult::err))
        << child.result().err;
    child.signal(SIGINT);
    EXPECT_EQ(child.finish(60s).status, 130);
}
