#include "experiments/WholeFile.h"

#include "experiments/Scenario.h"
#include "support/FifoReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zarnik-whole-file-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            dir_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Every name in the folder: a temporary file left behind shows here.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path dir_;
};

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & S_IFMT;
}

// A character device like the kernel's null (1, 3) or full (1, 7) device,
// made in the scratch folder; false when the process may not make one.
bool makeDevice(const std::string& path, unsigned minor)
{
    return ::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

}  // namespace

TEST(WholeFile, RegularFilesAreReplacedWholeAndLinksStay)
{
    ScratchDir dir;
    // A new file, an existing one, one through a symbolic link, and a
    // dangling link that creates the file it points at.
    writeWholeFile(dir.path("new.txt"), "one\n");
    EXPECT_EQ(contentOf(dir.path("new.txt")), "one\n");

    { std::ofstream(dir.path("old.txt")) << "a much longer old content\n"; }
    writeWholeFile(dir.path("old.txt"), "two\n");
    EXPECT_EQ(contentOf(dir.path("old.txt")), "two\n");

    fs::create_symlink("old.txt", dir.path("link.txt"));
    writeWholeFile(dir.path("link.txt"), "three\n");
    EXPECT_EQ(modeOf(dir.path("link.txt")), S_IFLNK);
    EXPECT_EQ(contentOf(dir.path("old.txt")), "three\n");

    fs::create_symlink("made.txt", dir.path("dangling.txt"));
    writeWholeFile(dir.path("dangling.txt"), "four\n");
    EXPECT_EQ(modeOf(dir.path("dangling.txt")), S_IFLNK);
    EXPECT_EQ(contentOf(dir.path("made.txt")), "four\n");

    // No temporary file is left behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling.txt", "link.txt", "made.txt", "new.txt", "old.txt"}));
}

TEST(WholeFile, ImpossibleTargetsAreRefusedWithTheirReason)
{
    ScratchDir dir;
    fs::create_directory(dir.path("sub"));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.path("sub"), dir.path("sub") + ": cannot be written: Is a directory"},
        {dir.path("none/x.txt"), dir.path("none/x.txt") + ": cannot be written: No such file or directory"},
        {"", ": cannot be written: No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeFileTargetProblem(c.path), c.message);
        try {
            writeWholeFile(c.path, "x");
            ADD_FAILURE() << "accepted " << c.path;
        } catch (const WholeFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir.path("sub")));
    EXPECT_EQ(wholeFileTargetProblem(dir.path("fresh.txt")), "");
    EXPECT_FALSE(fs::exists(dir.path("fresh.txt")));
}

TEST(WholeFile, DevicesAreWrittenInPlaceAndTheirErrorsReported)
{
    ScratchDir dir;
    if (!makeDevice(dir.path("null"), 3) || !makeDevice(dir.path("full"), 7))
        GTEST_SKIP() << "making device nodes needs root";
    EXPECT_EQ(wholeFileTargetProblem(dir.path("null")), "");
    writeWholeFile(dir.path("null"), "into the void\n");
    EXPECT_EQ(modeOf(dir.path("null")), S_IFCHR);

    try {
        writeWholeFile(dir.path("full"), "no room\n");
        ADD_FAILURE() << "a write to a full device succeeded";
    } catch (const WholeFileError& e) {
        EXPECT_EQ(std::string(e.what()), dir.path("full") + ": cannot be written: No space left on device");
    }
    EXPECT_EQ(modeOf(dir.path("full")), S_IFCHR);

    // The scenario writer goes the same way.
    writeScenarioFile(dir.path("null"), Scenario{});
    EXPECT_EQ(modeOf(dir.path("null")), S_IFCHR);
    EXPECT_THROW(writeScenarioFile(dir.path("full"), Scenario{}), ScenarioFileError);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"full", "null"}));
}

TEST(WholeFile, AFifoIsWrittenInPlaceToItsReader)
{
    ScratchDir dir;
    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return contentOf(fifo); });
    writeWholeFile(fifo, "through the pipe\n");
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), "through the pipe\n");
    EXPECT_EQ(modeOf(fifo), S_IFIFO);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pipe"});
}

// A program that must not wait asks for its targets to be opened at once: a
// FIFO that no one reads from is refused at once, and nothing of it reaches a
// reader that comes later; with a reader, or a device, it is written as ever.
TEST(WholeFile, AtOnceRefusesAFifoWithoutAReader)
{
    ScratchDir dir;
    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the writer wait after all, this reader lets it go on after a
    // while, and the test fails instead of hanging.
    std::promise<void> returned;
    auto late = std::async(std::launch::async, [&, writerReturned = returned.get_future()] {
        if (writerReturned.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            return std::string("(not needed)");
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        std::string got;
        char buffer[256];
        ssize_t n = 0;
        while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        if (fd >= 0)
            ::close(fd);
        return got;
    });
    try {
        writeWholeFile(fifo, "nobody listens\n", InPlaceOpen::AtOnce);
        ADD_FAILURE() << "written into a FIFO with no reader";
    } catch (const WholeFileNoReader& e) {
        EXPECT_EQ(std::string(e.what()), fifo + ": cannot be written: no one reads from it");
    }
    returned.set_value();
    EXPECT_EQ(late.get(), "(not needed)") << "the writer waited for a reader";
    EXPECT_EQ(modeOf(fifo), S_IFIFO);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pipe"});

    // With a reader there the bytes go through whole, as when waiting.
    auto reader = readFifoFromNow(fifo);
    // More than a pipe holds: the writer must block on a full pipe, not fail.
    const std::string big(300000, 'x');
    writeWholeFile(fifo, big, InPlaceOpen::AtOnce);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), big);

    if (!makeDevice(dir.path("null"), 3))
        GTEST_SKIP() << "making device nodes needs root";
    writeWholeFile(dir.path("null"), "into the void\n", InPlaceOpen::AtOnce);
    EXPECT_EQ(modeOf(dir.path("null")), S_IFCHR);
}

// The writer holds the target's folder open from open() to commit(): a folder
// renamed meanwhile gets the file under its new name, and no temporary file
// is left in it, whatever becomes of the old name.
TEST(ResultFile, AFolderMovedBeforeTheCommitGetsTheFileUnderItsNewName)
{
    ScratchDir dir;
    fs::create_directory(dir.path("out"));
    {
        std::ofstream(dir.path("out/old.txt")) << "old\n";
    }
    ResultFile replacing, creating;
    std::string error;
    ASSERT_TRUE(replacing.open(dir.path("out/old.txt"), error)) << error;
    ASSERT_TRUE(creating.open(dir.path("out/new.txt"), error)) << error;
    std::fputs("replaced\n", replacing.stream());
    std::fputs("created\n", creating.stream());
    fs::rename(dir.path("out"), dir.path("moved"));
    // A new folder under the old name stays untouched.
    fs::create_directory(dir.path("out"));
    ASSERT_TRUE(replacing.commit(error)) << error;
    ASSERT_TRUE(creating.commit(error)) << error;
    EXPECT_EQ(contentOf(dir.path("moved/old.txt")), "replaced\n");
    EXPECT_EQ(contentOf(dir.path("moved/new.txt")), "created\n");
    EXPECT_TRUE(fs::is_empty(dir.path("out")));
    std::vector<std::string> moved;
    for (const auto& e : fs::directory_iterator(dir.path("moved")))
        moved.push_back(e.path().filename().string());
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::string>{"new.txt", "old.txt"}));
}

// A file-size limit stands for a full disk: the short write is reported with
// its reason, the old file stays whole and no temporary file is left.
TEST(WholeFile, AWriteCutShortLeavesTheOldFileAndNoTemporaryFile)
{
    ScratchDir dir;
    {
        std::ofstream(dir.path("kept.txt")) << "old\n";
    }
    const std::string big(1 << 20, 'x');
    std::string message;
    // In a child, so that the limit and SIGXFSZ stay out of the test program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            writeWholeFile(dir.path("kept.txt"), big);
        } catch (const WholeFileError& e) {
            const std::string expected = dir.path("kept.txt") + ": cannot be written: File too large";
            ::_exit(std::string(e.what()) == expected ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: another message";
    EXPECT_EQ(contentOf(dir.path("kept.txt")), "old\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"kept.txt"});
}

// A FIFO with no reader is waited for until the caller's stop says so, and a
// folder the user may not write is refused before anything is written.
TEST(ResultFile, TheWaitForAFifosReaderEndsWhenTheCallerStopsIt)
{
    ScratchDir dir;
    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    static std::atomic<int> asked{0};
    asked = 0;
    ResultFile file;
    std::string error;
    EXPECT_FALSE(file.open(fifo, error, InPlaceOpen::Wait, [] { return ++asked >= 3; }));
    EXPECT_EQ(file.errorNumber(), EINTR);
    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(error, fifo + ": cannot be written: " + std::strerror(EINTR));

    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes every folder";
    fs::create_directory(dir.path("locked"));
    fs::permissions(dir.path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(wholeFileTargetProblem(dir.path("locked/x.txt")),
              dir.path("locked/x.txt") + ": cannot be written: " + std::strerror(EACCES));
    fs::permissions(dir.path("locked"), fs::perms::owner_all);
}
