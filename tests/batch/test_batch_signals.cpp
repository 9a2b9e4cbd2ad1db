// Signals and closed pipes: zarnik-batch runs as a child process and is
// stopped in the middle of its work; whatever happens, no temporary file
// stays behind and no result is replaced by half a run.

#include "BatchTestSupport.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>

using namespace std::chrono_literals;

namespace {

// A signal that kills the child would leave a core file; none is wanted.
void noCoreFiles()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// Runs zarnik-batch with standard error on a terminal, sends Ctrl-C once its
// progress line shows `battles` done, and checks that it stopped by itself
// with status 130.
ProcessResult stopWithCtrlCAfter(const std::vector<std::string>& args, long long battles)
{
    Subprocess child(kBatchExe, args, true);
    EXPECT_TRUE(child.readUntil([&](const std::string& err) { return battlesDoneOnProgressLine(err) >= battles; },
                                60s, &ProcessResult::err))
        << "the run never got going";
    child.signal(SIGINT);
    const ProcessResult r = child.finish(60s);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.killedBy, 0);
    return r;
}

// Battles that end before their first step: thousands a second.
const std::vector<std::string> kInstantBattles{"--life-radar", "0", "--seed", "4"};

}  // namespace

TEST(BatchSignals, StopSignalsPrintTheStatisticsAndExitWith128PlusTheSignal)
{
    struct Case {
        int sig;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        ScratchDirectory dir;
        writeFile(dir.file("run.json"), "old json");
        writeFile(dir.file("run.csv"), "old csv");
        Subprocess child(kBatchExe, {"--battles", "1000000000", "--seed", "8", "--delay", "1", "--jobs", "2",
                                     "--life-zrk-m", "30", "--life-zrk-s", "40", "--life-airfield", "50", "--json",
                                     dir.file("run.json"), "--csv", dir.file("run.csv")});
        ASSERT_TRUE(child.readUntil([](const std::string& out) { return endedBattles(out) >= 1; }, 30s))
            << "the run never got going";
        child.signal(c.sig);
        const ProcessResult r = child.finish(60s);
        EXPECT_EQ(r.status, c.status) << strsignal(c.sig) << r.err;
        EXPECT_EQ(r.killedBy, 0) << strsignal(c.sig);
        const std::vector<std::string> lines = splitLines(r.out);
        ASSERT_GE(lines.size(), 7u) << strsignal(c.sig);
        EXPECT_EQ(lines[lines.size() - 6], "STATISTICS:") << strsignal(c.sig);
        EXPECT_EQ(lines[lines.size() - 7], kBattleEnded) << strsignal(c.sig);
        EXPECT_EQ(readFile(dir.file("run.json")), "old json") << strsignal(c.sig);
        EXPECT_EQ(readFile(dir.file("run.csv")), "old csv") << strsignal(c.sig);
        // Beside the untouched targets only the kept work of the interrupted
        // run: no temporary file.
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"run.csv", "run.csv.partial", "run.json", "run.json.partial"}))
            << strsignal(c.sig);
    }
}

TEST(BatchSignals, ASecondCtrlCRemovesTheTemporaryFilesAndEndsTheProgramAtOnce)
{
    // Standard output is never read, so the log soon fills the pipe and the
    // run stands still in a write: the first Ctrl-C cannot end it, the
    // second must.
    ScratchDirectory dir;
    Subprocess child(kBatchExe, with(kInstantBattles, {"--battles", "1000000000", "--json", dir.file("run.json"),
                                                       "--csv", dir.file("run.csv")}));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!child.outputPipeFull() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(child.outputPipeFull()) << "the log never filled its pipe";
    ASSERT_EQ(dir.entries().size(), 2u) << "the temporary files are there";
    child.signal(SIGINT);
    EXPECT_EQ(child.waitWithoutReading(300ms), -1) << "the first Ctrl-C asks the run to stop, no more";
    child.signal(SIGINT);
    EXPECT_EQ(child.waitWithoutReading(20s), 130);
    EXPECT_EQ(child.result().killedBy, SIGINT);
    EXPECT_TRUE(dir.entries().empty()) << dir.entries().front();
}

TEST(BatchSignals, ASignalDuringTheFinalCleanUpStillRemovesTheTemporaryFiles)
{
    // The JSON goes to a FIFO that is opened but never read: putting it in
    // place blocks once the FIFO is full, while the CSV's temporary file
    // waits for its turn. Even a first Ctrl-C ends the program then.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ScratchDirectory dir;
        const std::string fifo = dir.file("run.json");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        Subprocess child(kBatchExe, with(kInstantBattles, {"--battles", "5000", "--stats-only", "--json", fifo,
                                                           "--csv", dir.file("run.csv")}));
        // Opened without waiting for the writer, so that a program that
        // never writes the FIFO fails the test rather than hangs it.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        pollfd ready{reader, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the result never started to arrive";
        ASSERT_TRUE(ready.revents & POLLIN);
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(dir.entries().size(), 2u) << "the CSV's temporary file is there";
        child.signal(sig);
        EXPECT_EQ(child.waitWithoutReading(20s), 128 + sig) << strsignal(sig);
        EXPECT_EQ(child.result().killedBy, sig) << strsignal(sig);
        ::close(reader);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"run.json"}) << strsignal(sig);
    }
}

TEST(BatchSignals, SigquitRemovesTheTemporaryFilesBeforeTheProgramDies)
{
    noCoreFiles();
    ScratchDirectory dir;
    Subprocess child(kBatchExe, {"--battles", "1000000000", "--seed", "8", "--delay", "1", "--life-zrk-m", "30",
                                 "--life-zrk-s", "40", "--life-airfield", "50", "--json", dir.file("run.json"),
                                 "--csv", dir.file("run.csv")});
    ASSERT_TRUE(child.readUntil([](const std::string& out) { return endedBattles(out) >= 1; }, 30s));
    ASSERT_EQ(dir.entries().size(), 2u);
    child.signal(SIGQUIT);
    const ProcessResult r = child.finish(60s);
    EXPECT_EQ(r.killedBy, SIGQUIT);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(BatchSignals, AReaderThatGoesAwayEndsTheRunQuietlyWith141)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The log as it is written, and a result that reaches standard output
    // only at the end and is larger than a pipe holds.
    for (const Case& c : {Case{"log", {"--battles", "100000", "--seed", "3"}},
                          Case{"csv on standard output", with(kInstantBattles, {"--battles", "20000", "--csv", "-"})}}) {
        ScratchDirectory dir;
        Subprocess child(kBatchExe, with(c.args, {"--json", dir.file("p.json")}));
        ASSERT_TRUE(child.readUntil([](const std::string& out) { return std::count(out.begin(), out.end(), '\n') >= 5; },
                                    60s))
            << c.name;
        child.closeOutput();
        const ProcessResult r = child.finish(60s);
        EXPECT_EQ(r.status, 141) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_TRUE(dir.entries().empty()) << c.name;
    }
}

TEST(BatchSignals, AStopCutsTheStepDelayShort)
{
    // The seed goes to standard error once the signals are handled; the
    // first step's delay of ten seconds has begun soon after.
    Subprocess child(kBatchExe, {"--battles", "3", "--delay", "10000", "--stats-only"});
    ASSERT_TRUE(child.readUntil([](const std::string& err) { return err.find('\n') != std::string::npos; }, 20s,
                                &ProcessResult::err));
    std::this_thread::sleep_for(200ms);
    child.signal(SIGINT);
    // Waiting out the delay would take nearly ten seconds from the signal;
    // a stop that cuts it short takes less, however busy the machine.
    EXPECT_EQ(child.waitWithoutReading(9s), 130);
}

TEST(BatchSignals, CtrlCStopsASweepWithTheTableOfItsCompletedBattlesAndKeepsThemForResume)
{
    // One result file there before, one not: neither may be touched.
    ScratchDirectory dir;
    writeFile(dir.file("run.json"), "old json");
    const ProcessResult r = stopWithCtrlCAfter(
        {"sweep", "--battles", "1000000", "--seed", "8", "--delay", "1", "--jobs", "2", "--life-zrk-m", "30",
         "--life-zrk-s", "40", "--life-airfield", "50", "--vary", "life-radar=100,200", "--json", dir.file("run.json"),
         "--csv", dir.file("run.csv")},
        4);
    EXPECT_EQ(readFile(dir.file("run.json")), "old json");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"run.csv.partial", "run.json", "run.json.partial"}));

    // The cell table of the battles completed, one row a cell, and the
    // partial file holds just as many.
    const std::vector<std::string> lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind("life-radar  battles  ", 0), 0u) << lines[0];
    long long shown = 0;
    for (std::size_t i = 1; i < 3; ++i) {
        std::istringstream row(lines[i]);
        double value = 0;
        long long battles = 0;
        row >> value >> battles;
        EXPECT_EQ(value, i == 1 ? 100 : 200);
        EXPECT_GE(battles, 1) << lines[i];
        EXPECT_LT(battles, 1000000) << lines[i];
        shown += battles;
    }
    const auto kept = nlohmann::json::parse(readFile(dir.file("run.json.partial")));
    EXPECT_EQ(kept["partial"]["jobs_done"].get<long long>(), shown);
    EXPECT_EQ(kept["partial"]["jobs_wanted"].get<long long>(), 2000000);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.csv.partial")), readFile(dir.file("run.json.partial")));
    EXPECT_NE(r.err.find("to go on: zarnik-batch --resume '" + dir.file("run.json.partial") + "'"), std::string::npos)
        << r.err;
}

TEST(BatchSignals, CtrlCStopsACompareWithTheComparisonOfItsCompletedBattlesAndKeepsThemForResume)
{
    ScratchDirectory dir;
    writeFile(dir.file("a.json"), R"({"lives": {"zrk_m": 30, "zrk_s": 40, "airfield": 50}})");
    writeFile(dir.file("b.json"), R"({"lives": {"zrk_m": 60, "zrk_s": 40, "airfield": 50}})");
    const ProcessResult r = stopWithCtrlCAfter({"compare", dir.file("a.json"), dir.file("b.json"), "--battles",
                                                "1000000", "--seed", "8", "--delay", "1", "--jobs", "2", "--json",
                                                dir.file("cmp.json")},
                                               2);
    // No result and no temporary file: only the kept work.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.json", "b.json", "cmp.json.partial"}));

    const std::vector<std::string> lines = splitLines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "A: " + dir.file("a.json"));
    EXPECT_EQ(lines[1], "B: " + dir.file("b.json"));
    std::istringstream battlesLine(lines[2]);
    std::string word;
    long long battles = 0;
    battlesLine >> word >> battles;
    EXPECT_EQ(word, "battles:");
    EXPECT_GE(battles, 2) << lines[2];
    EXPECT_LT(battles, 1000000) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].find(" of each")), " of each, on the battle seeds of run seed 8");
    EXPECT_EQ(lines.back().rfind("differs at the 95% level: ", 0), 0u) << lines.back();
    const auto kept = nlohmann::json::parse(readFile(dir.file("cmp.json.partial")));
    EXPECT_EQ(kept["partial"]["battles_done"].get<long long>(), battles);
    EXPECT_EQ(kept["battles"].get<long long>(), battles);
    EXPECT_NE(r.err.find("zarnik-batch: " + std::to_string(battles) +
                         " of 1000000 battles of each scenario completed kept in '" + dir.file("cmp.json.partial") +
                         "'; to go on: zarnik-batch --resume '" + dir.file("cmp.json.partial") + "'"),
              std::string::npos)
        << r.err;
}
