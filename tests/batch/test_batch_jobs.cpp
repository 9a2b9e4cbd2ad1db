// The program with its battles shared out over several jobs: the same
// output for any --jobs, and a stop at any moment that resumes into it.

#include "BatchTestSupport.h"

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Each case runs with 1, 4 and 15 jobs, and the one-job run is the reference for the other two.
// Standard output, standard error, the JSON document and the CSV file all have to match it
// exactly.
TEST(BatchJobs, EveryCommandWritesTheSameForAnyNumberOfJobs)
{
    // Declared outside the loops because the compare case reads a.json and b.json from here in
    // each of its three runs.
    ScratchDirectory scenarios;
    runOk({"--save-scenario", scenarios.file("a.json")});
    runOk({"--life-radar", "200", "--save-scenario", scenarios.file("b.json")});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // False for compare, which is then run without --csv and leaves its three csv strings
        // empty and so equal.
        bool csv;
    };
    const Case cases[] = {
        {"run with its log", {"--battles", "25", "--seed", "9"}, true},
        {"run's results", {"--battles", "100", "--seed", "2", "--stats-only"}, true},
        {"sweep", {"sweep", "--battles", "12", "--seed", "3", "--vary", "life-radar=100,200,300"}, true},
        {"compare", {"compare", scenarios.file("a.json"), scenarios.file("b.json"), "--battles", "20", "--seed", "5"},
         false},
    };
    for (const Case& c : cases) {
        std::string out[3], err[3], json[3], csv[3];
        const char* jobs[3] = {"1", "4", "15"};
        for (int i = 0; i < 3; ++i) {
            // A fresh directory for each job count, so the files read back below can't be left
            // over from the previous run.
            ScratchDirectory dir;
            std::vector<std::string> args = with(c.args, {"--jobs", jobs[i], "--json", dir.file("r.json")});
            if (c.csv)
                args = with(args, {"--csv", dir.file("r.csv")});
            const ProcessResult r = runOk(args);
            out[i] = r.out;
            err[i] = r.err;
            json[i] = readFile(dir.file("r.json"));
            csv[i] = c.csv ? readFile(dir.file("r.csv")) : "";
            // Two empty strings would compare equal further down, so emptiness has to fail here.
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

// Six interruptions in all, two for each job count. Each must end in one of three ways: killed
// with nothing written, stopped with partial files that resume, or finished normally. The last two
// must lead to the reference files.
TEST(BatchJobs, ACtrlCAtAnyMomentLeavesAResumableRunWithTheSameResult)
{
    const std::vector<std::string> run{"--battles", "120", "--seed", "6", "--stats-only"};
    auto files = [](const ScratchDirectory& dir) {
        return std::vector<std::string>{"--json", dir.file("run.json"), "--csv", dir.file("run.csv")};
    };
    ScratchDirectory reference;
    runOk(with(with(run, files(reference)), {"--jobs", "1"}));
    const std::string json = readFile(reference.file("run.json")), csv = readFile(reference.file("run.csv"));
    // The fixed seed repeats the same fractions on every run of a given build; the delays still
    // vary, since they are fractions of a measured time.
    std::mt19937 random(19);
    for (const char* jobs : {"1", "4", "15"}) {
        // The whole run once, timed, so that the Ctrl-C falls at a random
        // moment within it however fast this build and machine are.
        ScratchDirectory whole;
        const auto start = std::chrono::steady_clock::now();
        runOk(with(with(run, files(whole)), {"--jobs", jobs}));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(readFile(whole.file("run.json")) == json) << "--jobs " << jobs;
        EXPECT_TRUE(readFile(whole.file("run.csv")) == csv) << "--jobs " << jobs;
        for (int round = 0; round < 2; ++round) {
            ScratchDirectory dir;
            // A fraction of 0.25 and a run of 800 ms give a delay of 200 ms. The cast drops any
            // part of a millisecond.
            const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                took * std::uniform_real_distribution<double>(0.0, 1.0)(random));
            Subprocess child(kBatchExe, with(with(run, files(dir)), {"--jobs", jobs}));
            std::this_thread::sleep_for(after);
            // The signal may come when the battles are already done, which is why status 0 is
            // accepted below as well.
            child.signal(SIGINT);
            const ProcessResult r = child.finish();
            const std::string at =
                std::string("--jobs ") + jobs + ", Ctrl-C after " + std::to_string(after.count()) + " ms";
            if (r.killedBy == SIGINT) {
                // Stopped before its handlers were in place: nothing written.
                EXPECT_TRUE(dir.entries().empty()) << at;
                continue;
            }
            // 130 is 128 plus 2, the number of SIGINT: the usual exit status for a program stopped
            // by Ctrl-C.
            if (r.status == 130) {
                // What was kept resumes into the result an uninterrupted run
                // gives.
                EXPECT_EQ(dir.entries(), (std::vector<std::string>{"run.csv.partial", "run.json.partial"})) << at;
                // Only the JSON partial is named, yet the CSV is compared afterwards too, so
                // resuming has to complete both.
                const ProcessResult resumed = runBatchProgram({"--resume", dir.file("run.json.partial"), "--jobs", jobs});
                EXPECT_EQ(resumed.status, 0) << at << ": " << resumed.err;
            } else {
                EXPECT_EQ(r.status, 0) << at << ": " << r.err;
            }
            // Compared whole, but not printed whole.
            EXPECT_TRUE(readFile(dir.file("run.json")) == json) << at;
            EXPECT_TRUE(readFile(dir.file("run.csv")) == csv) << at;
            // Both ways end here, so a resumed run must also have removed its .partial files.
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"run.csv", "run.json"})) << at;
        }
    }
}
