// Where zarnik-batch puts its result files: the real program runs as a child
// process against closed streams, links, FIFOs, devices and long names.

#include "BatchTestSupport.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <future>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Two battles are what later checks count on: "records" must hold 2 entries and a CSV 3 lines, the
// header and one row a battle. A change here means changing those numbers too.
const std::vector<std::string> kShortRun{"--battles", "2", "--seed", "1", "--jobs", "1"};

bool isSymlink(const std::string& path)
{
    // lstat looks at the link itself. stat would follow it, report the type of its target, and
    // fail on a link whose target does not exist. A missing path gives false.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Reads a FIFO to its end on another thread, as the program at its other
// end would. The thread is let go, so that a program that never opens the
// FIFO fails the test instead of hanging it.
std::future<std::string> readFifo(const std::string& path)
{
    std::promise<std::string> text;
    // The future is taken before the promise moves into the thread. A future from std::async would
    // wait for the thread in its destructor, which is the hang this function avoids.
    std::future<std::string> received = text.get_future();
    // The path is captured by value because the detached thread can outlive the caller. The lambda
    // is mutable since set_value changes the promise it owns.
    std::thread([path, text = std::move(text)]() mutable { text.set_value(readFile(path)); }).detach();
    return received;
}

// Whether process `pid` has a handler for `sig`, as /proc shows it.
bool catchesSignal(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The line holds a hexadecimal mask in which signal n is bit n - 1: SIGINT is 2, so a mask of
    // 2 (bit 1) means it is caught. substr(7) drops "SigCgt:", and stoull skips the blank after
    // it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1u;
    // Also reached when the process is gone: the file does not open and the loop reads nothing.
    return false;
}

}  // namespace

TEST(ResultTargets, ClosedStandardStreamsNeverReceiveAResult)
{
    // POSIX gives a newly opened file the lowest free descriptor. With standard output closed, a
    // result file could become descriptor 1 and collect whatever the program prints there.
    struct Case {
        const char* name;
        bool in, out, err;  // which of the three start closed
    };
    for (const Case& c : {Case{"stdin", true, false, false}, Case{"stdout", false, true, false},
                          Case{"stderr", false, false, true}, Case{"all three", true, true, true}}) {
        SpawnOptions spawn;
        spawn.closeStdin = c.in;
        spawn.closeStdout = c.out;
        spawn.closeStderr = c.err;
        ScratchDirectory dir;
        Subprocess child(kBatchExe, with(kShortRun, {"--json", dir.file("out.json"), "--csv", dir.file("out.csv")}),
                         spawn);
        const ProcessResult r = child.finish(60s);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        // Stray text before or after the document makes the parse throw, so this also checks that
        // nothing else was written into the file.
        EXPECT_NO_THROW(json::parse(readFile(dir.file("out.json")))) << c.name;
        // rfind with position 0 can match only at the start, so this is a "starts with" check.
        EXPECT_EQ(readFile(dir.file("out.csv")).rfind("run_seed,index,seed,", 0), 0u) << c.name;
        // The exact listing, in name order, also shows that no temporary file is left behind.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv", "out.json"})) << c.name;
    }
}

TEST(ResultTargets, AFifoIsWrittenInPlaceWithTheWholeResult)
{
    ScratchDirectory dir;
    // The reference for the FIFO run: the same battles, seed and jobs, written to an ordinary
    // file.
    const ProcessResult plain = runBatchProgram(with(kShortRun, {"--json", dir.file("plain.json")}));
    ASSERT_EQ(plain.status, 0) << plain.err;

    const std::string fifo = dir.file("pipe.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The reader has to start first. Opening a FIFO for writing blocks until someone opens it for
    // reading, and runBatchProgram gives its result only when the program has ended.
    auto received = readFifo(fifo);
    const ProcessResult r = runBatchProgram(with(kShortRun, {"--json", fifo}));
    EXPECT_EQ(r.status, 0) << r.err;
    // get() alone would wait without limit if the program never opened the FIFO, so readiness is
    // asserted first.
    ASSERT_EQ(received.wait_for(30s), std::future_status::ready);
    EXPECT_PRED_FORMAT2(sameText, received.get(), readFile(dir.file("plain.json")));
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    // A program that renamed a finished temporary file over the name would leave a regular file
    // here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"pipe.json", "plain.json"}));
}

TEST(ResultTargets, CtrlCEndsTheWaitForAFifosReader)
{
    ScratchDirectory dir;
    const std::string fifo = dir.file("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The program waits for a reader that never comes; Ctrl-C is sent once
    // the program catches it.
    Subprocess child(kBatchExe, {"--battles", "3", "--seed", "1", "--life-radar", "0", "--csv", fifo});
    // Polling ends after 20 s, so a program that never installs a handler fails the test rather
    // than stalling it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // A SIGINT sent before the handler is in place would kill the child by the default action, and
    // the exit status checked below would never come about.
    while (!catchesSignal(child.pid(), SIGINT) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // The loop also ends when the time is up, so the condition is checked once more.
    ASSERT_TRUE(catchesSignal(child.pid(), SIGINT));
    // The handler shows in /proc before the program need have reached the FIFO; the pause gives it
    // time to get there.
    std::this_thread::sleep_for(100ms);
    child.signal(SIGINT);
    // 130 is 128 + 2, the shell's convention for an end by SIGINT.
    EXPECT_EQ(child.waitWithoutReading(10s), 130);
    // The program has to exit by itself with that status; a child killed by the signal would show
    // the signal's number here.
    EXPECT_EQ(child.result().killedBy, 0);
    EXPECT_EQ(child.finish(10s).out, "");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe.csv"});
}

TEST(ResultTargets, ADeviceStaysADevice)
{
    // A device node of the test's own, the same device as /dev/null: a
    // program that replaced its target would damage only the scratch folder,
    // never the machine's /dev/null.
    ScratchDirectory dir;
    const std::string device = dir.file("null");
    // On Linux, character device 1:3 is the null device. Making a node needs a privilege, so an
    // ordinary user's run skips the test.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    struct stat before {};
    ASSERT_EQ(::stat(device.c_str(), &before), 0);
    // The device swallows the JSON, so the CSV goes to standard output to show that the run really
    // produced a result.
    const ProcessResult r = runBatchProgram(with(kShortRun, {"--json", device, "--csv", "-"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("run_seed,index,seed,", 0), 0u);
    struct stat after {};
    // lstat, so that a symbolic link put in the node's place would not pass for the device.
    ASSERT_EQ(::lstat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // st_rdev is the device the node stands for, unlike st_dev, the file system it lies on.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"null"}));
}

TEST(ResultTargets, SymbolicLinksAreFollowedAndStayLinks)
{
    ScratchDirectory dir;
    std::filesystem::create_directory(dir.file("real"));
    // "old" is not valid JSON, so the parse further down succeeds only if the run replaced this
    // text.
    writeFile(dir.file("real/run.json"), "old");
    // A relative link, a link to a link, and a dangling link whose target is
    // still to be made.
    std::filesystem::create_symlink("real/run.json", dir.file("link.json"));
    // Writing to chain.json has to pass through link.json to reach real/run.json.
    std::filesystem::create_symlink("link.json", dir.file("chain.json"));
    std::filesystem::create_symlink(dir.file("real/new.csv"), dir.file("dangling.csv"));

    const ProcessResult r = runBatchProgram(
        with(kShortRun, {"--json", dir.file("chain.json"), "--csv", dir.file("dangling.csv")}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isSymlink(dir.file("link.json")));
    EXPECT_TRUE(isSymlink(dir.file("chain.json")));
    EXPECT_TRUE(isSymlink(dir.file("dangling.csv")));
    EXPECT_EQ(json::parse(readFile(dir.file("real/run.json")))["records"].size(), 2u);
    EXPECT_EQ(splitLines(readFile(dir.file("real/new.csv"))).size(), 3u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"chain.json", "dangling.csv", "link.json", "real"}));
    // Counts run.json and new.csv; a temporary file left beside them would make it 3.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("real")), {}), 2);

    // While a run goes on, its temporary file lies beside the link's target,
    // on the target's file system, not beside the link.
    Subprocess child(kBatchExe, {"--battles", "1000000000", "--seed", "1", "--life-radar", "0", "--stats-only",
                                 "--json", dir.file("chain.json")});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // A directory iterator is used up by one pass, so each call opens a new one and sees the
    // folder as it is then.
    auto entriesOfReal = [&] { return std::distance(std::filesystem::directory_iterator(dir.file("real")), {}); };
    // The third entry is the temporary file, next to run.json and new.csv.
    while (entriesOfReal() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(entriesOfReal(), 3);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"chain.json", "dangling.csv", "link.json", "real"}));
    // A billion battles cannot end within the test, so the stop finds the run still going.
    child.signal(SIGINT);
    EXPECT_EQ(child.finish(60s).status, 130);
    // Back to two entries: the stopped run has taken its temporary file away.
    EXPECT_EQ(entriesOfReal(), 2);
}

TEST(ResultTargets, TargetsThatCannotTakeAFileAreWrongInput)
{
    ScratchDirectory dir;
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink("folder", dir.file("to-folder"));
    // The folder "missing" does not exist, so no file can be made there. A dangling link into an
    // existing folder is accepted, as the test above shows.
    std::filesystem::create_symlink("missing/run.json", dir.file("into-nowhere"));
    // The two links point at each other, so following them never reaches a file.
    std::filesystem::create_symlink("loop-b", dir.file("loop-a"));
    std::filesystem::create_symlink("loop-a", dir.file("loop-b"));
    for (const char* option : {"--json", "--csv"}) {
        for (const char* name : {"folder", "to-folder", "into-nowhere", "loop-a"}) {
            // With a billion battles, a program that found out about its target only when writing
            // the result would not return in any useful time. The refusal has to come before the
            // battles.
            const ProcessResult r = runBatchProgram({"--battles", "1000000000", option, dir.file(name)});
            EXPECT_EQ(r.status, 2) << option << " " << name;
            EXPECT_EQ(r.out, "") << option << " " << name;
            const auto lines = splitLines(r.err);
            // Asserted, because lines[0] is read next and an empty list has no such element.
            ASSERT_EQ(lines.size(), 1u) << r.err;
            EXPECT_NE(lines[0].find(option), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "into-nowhere", "loop-a", "loop-b", "to-folder"}));
}

TEST(ResultTargets, OneFileUnderTwoNamesIsWrongInputBeforeAnyBattle)
{
    ScratchDirectory dir;
    writeFile(dir.file("k.json"), "old");
    std::filesystem::create_symlink("k.json", dir.file("soft.json"));
    // Comparing paths cannot reveal a hard link, since both names are equally real. The two share
    // only their device and inode numbers.
    std::filesystem::create_hard_link(dir.file("k.json"), dir.file("hard.json"));
    // Neither name leads to an existing file yet, so there is no inode to compare; the link has to
    // be resolved to new.json by its path.
    std::filesystem::create_symlink("new.json", dir.file("to-new.json"));
    // The folder's own name, needed to leave it by ".." and come back in.
    const std::string dirName = dir.path().filename().string();
    struct Case {
        const char* name;
        std::string json, csv;
    };
    const std::vector<Case> cases{
        {"./ in front", dir.file("k.json"), (dir.path() / "." / "k.json").string()},
        {"through the parent", dir.file("k.json"), (dir.path() / ".." / dirName / "k.json").string()},
        {"symbolic link", dir.file("k.json"), dir.file("soft.json")},
        {"hard link", dir.file("hard.json"), dir.file("k.json")},
        {"a file still to be made", dir.file("new.json"), dir.file("to-new.json")},
    };
    for (const Case& c : cases) {
        // Battles that end at once: a run that starts shows in the log.
        const ProcessResult r =
            runBatchProgram({"--battles", "1000", "--life-radar", "0", "--json", c.json, "--csv", c.csv});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(splitLines(r.err).size(), 1u) << c.name << r.err;
        EXPECT_NE(r.err.find("--csv"), std::string::npos) << c.name << r.err;
        // The refusal must come before the existing file is opened for writing, which would empty
        // it.
        EXPECT_EQ(readFile(dir.file("k.json")), "old") << c.name;
    }
    // new.json is not in the list: a refused run does not create its target either.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"hard.json", "k.json", "soft.json", "to-new.json"}));

    // Standard output redirected to the file a result would replace.
    SpawnOptions toFile;
    toFile.stdoutPath = dir.file("out.json");
    Subprocess child(kBatchExe, {"--battles", "1000", "--life-radar", "0", "--json", dir.file("out.json")}, toFile);
    const ProcessResult r = child.finish(60s);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--json"), std::string::npos) << r.err;
}

TEST(ResultTargets, ANameAsLongAsTheSystemAllowsTakesAResult)
{
    ScratchDirectory dir;
    const long nameMax = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on failure. The subtractions below are unsigned and would wrap to enormous
    // lengths for a small or negative limit.
    ASSERT_GT(nameMax, 10);
    // With a limit of 255 this is 250 letters and the 5 of ".json", exactly 255. A temporary name
    // made by adding to the target's name would be too long.
    const std::string longest = std::string(static_cast<std::size_t>(nameMax) - 5, 'j') + ".json";
    // With the same limit this is 247 + 4 = 251 characters. It leaves room for 4 more, so a longer
    // suffix on a temporary name would fail here too.
    const std::string almost = std::string(static_cast<std::size_t>(nameMax) - 8, 'c') + ".csv";
    const ProcessResult r = runBatchProgram(with(kShortRun, {"--json", dir.file(longest), "--csv", dir.file(almost)}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(readFile(dir.file(longest)))["records"].size(), 2u);
    EXPECT_EQ(splitLines(readFile(dir.file(almost))).size(), 3u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{almost, longest}));
}
