// The end of a run, when its results go into place: all of them or none,
// in the folder the run started in whatever happens to its name, and no
// temporary file left behind; what cannot be kept is said.

#include "BatchTestSupport.h"

#include "batch/InterruptFlag.h"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

// Default battles, slowed to a few seconds each, on as many threads as
// battles: the run lasts a few seconds whatever the machine's load.
const std::vector<std::string> kRun{"--battles", "2", "--jobs", "2", "--seed", "3", "--stats-only"};
const std::vector<std::string> kSlowRun = with(kRun, {"--delay", "1"});

// Waits (up to a minute) until both temporary files of the run are in
// `dir`: the run has opened its results and plays its battles.
bool temporaryFilesIn(const std::filesystem::path& dir)
{
    for (int i = 0; i < 6000; ++i) {
        int temporary = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            temporary += e.path().filename().string().rfind(".zarnik.", 0) == 0;
        if (temporary == 2)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Waits (up to a minute) until process `pid` catches `sig`, as its
// /proc status says: it has installed its stop handlers.
bool catches(pid_t pid, int sig)
{
    for (int i = 0; i < 6000; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0 && ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0)
                return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(FinalWrite, ARunWhoseFolderIsRenamedWritesIntoItAndLeavesNoTemporaryFile)
{
    ScratchDirectory dir;
    const auto folder = dir.path() / "mv1";
    std::filesystem::create_directory(folder);
    writeFile(folder / "out.json", "old json");
    Subprocess child(kBatchExe, with(kSlowRun, {"--json", (folder / "out.json").string(), "--csv",
                                                (folder / "out.csv").string()}));
    ASSERT_TRUE(temporaryFilesIn(folder));
    std::filesystem::rename(folder, dir.path() / "mv1.old");
    const ProcessResult r = child.finish(120s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"mv1.old"});
    const ScratchDirectory reference;
    ASSERT_EQ(runBatchProgram(with(kRun, {"--json", reference.file("out.json")})).status, 0);
    EXPECT_EQ(readFile(dir.path() / "mv1.old" / "out.json"), readFile(reference.file("out.json")));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "mv1.old"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.csv", "out.json"}));
}

TEST(FinalWrite, AStopAfterTheFolderWasRemovedSaysThatTheCompletedWorkIsLost)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        ScratchDirectory dir;
        const auto folder = dir.path() / "gone";
        std::filesystem::create_directory(folder);
        Subprocess child(kBatchExe, {"--battles", "1000000", "--jobs", "2", "--seed", "3", "--delay", "1",
                                     "--stats-only", "--json", (folder / "out.json").string(), "--csv",
                                     (folder / "out.csv").string()});
        ASSERT_TRUE(temporaryFilesIn(folder));
        std::filesystem::remove_all(folder);
        child.signal(sig);
        const ProcessResult r = child.finish(120s);
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        // Each partial file's loss, with the reason.
        for (const char* name : {"out.json.partial", "out.csv.partial"})
            EXPECT_NE(r.err.find("cannot keep the completed work: " + (folder / name).string() +
                                 ": cannot be written: No such file or directory"),
                      std::string::npos)
                << name << ": " << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }
}

TEST(FinalWrite, AResultThatCannotBeWrittenInFullReplacesNoneOfTheFiles)
{
    // A file size limit that the CSV fits in and the JSON does not: the
    // JSON's temporary file cannot be completed, so neither file may be
    // replaced, lest a new CSV stand beside an old JSON.
    ScratchDirectory dir;
    writeFile(dir.file("run.json"), "old json");
    writeFile(dir.file("run.csv"), "old csv");
    const std::vector<std::string> run{"--battles", "30", "--seed", "2", "--stats-only", "--json", dir.file("run.json"),
                                       "--csv", dir.file("run.csv")};
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{3000, old.rlim_max};
    // Ignored across exec, so that the child sees EFBIG instead of dying.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const ProcessResult r = runBatchProgram(run);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("--json: " + dir.file("run.json") + ": cannot be written: File too large"), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir.file("run.json")), "old json");
    EXPECT_EQ(readFile(dir.file("run.csv")), "old csv");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"run.csv", "run.json"}));
    // Without the limit both are replaced.
    ASSERT_EQ(runBatchProgram(run).status, 0);
    EXPECT_NE(readFile(dir.file("run.csv")), "old csv");
}

TEST(FinalWrite, OnceTheRenamesHaveBegunNoSignalStopsTheProgram)
{
    // Once the results go into place they all do, and the program ends with
    // the status of a completed run: a stop signal then is neither acted on
    // nor noted, and after the handlers are taken away it is ignored, as
    // the program is only ending.
    InterruptFlag::install();
    InterruptFlag::enterCleanup();
    InterruptFlag::enterFinalRenames();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ASSERT_EQ(::raise(sig), 0);
        EXPECT_FALSE(InterruptFlag::raised()) << strsignal(sig);
        EXPECT_EQ(InterruptFlag::signalNumber(), 0) << strsignal(sig);
    }
    InterruptFlag::uninstall();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        ASSERT_EQ(::raise(sig), 0) << strsignal(sig);
    // A new command starts afresh: a stop is a stop again.
    InterruptFlag::install();
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(InterruptFlag::raised());
    EXPECT_EQ(InterruptFlag::signalNumber(), SIGINT);
    InterruptFlag::uninstall();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

TEST(FinalWrite, MergeStopsOnSignalsAsTheOtherCommandsDo)
{
    ScratchDirectory dir;
    const std::string shard = dir.file("shard.json");
    // Battles that end before their first step; their document is larger
    // than a pipe holds.
    ASSERT_EQ(runBatchProgram({"--battles", "1500", "--life-radar", "0", "--seed", "4", "--stats-only", "--json", shard})
                  .status,
              0);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // While the FIFO waits for its reader: a stop, 128 + the signal.
        const std::string fifo = dir.file("out.json");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        {
            Subprocess child(kBatchExe, {"merge", shard, "--json", fifo, "--csv", dir.file("out.csv")});
            ASSERT_TRUE(catches(child.pid(), sig)) << strsignal(sig);
            child.signal(sig);
            const ProcessResult r = child.finish(60s);
            EXPECT_EQ(r.status, 128 + sig) << strsignal(sig) << r.err;
            EXPECT_EQ(r.killedBy, 0) << strsignal(sig);
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.json", "shard.json"})) << strsignal(sig);
        }
        // While the result is put in place, the CSV's temporary file
        // waiting for its turn: the temporary file goes, and so does the
        // program, at once.
        {
            Subprocess child(kBatchExe, {"merge", shard, "--json", fifo, "--csv", dir.file("out.csv")});
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
            pollfd ready{reader, POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the result never started to arrive";
            for (int i = 0; i < 6000 && dir.entries().size() < 3; ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_EQ(dir.entries().size(), 3u) << "the CSV's temporary file is there";
            child.signal(sig);
            EXPECT_EQ(child.waitWithoutReading(20s), 128 + sig) << strsignal(sig);
            ::close(reader);
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.json", "shard.json"})) << strsignal(sig);
        }
        std::filesystem::remove(fifo);
    }
}
