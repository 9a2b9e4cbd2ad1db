// The picture library (Cairo) is loaded only by a run that draws a picture:
// the dynamic loader's trace of every other run names no part of it.

#include "BatchTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the program with the dynamic loader tracing the files it opens (on
// standard error), with LD_LIBRARY_PATH set to `libraryPath` if not empty.
ProcessResult runTracingLibraries(const std::vector<std::string>& args, const std::string& libraryPath = {})
{
    std::vector<std::string> command = {"LD_DEBUG=files"};
    if (!libraryPath.empty())
        command.push_back("LD_LIBRARY_PATH=" + libraryPath);
    command.push_back(kBatchExe);
    command.insert(command.end(), args.begin(), args.end());
    return runProgram("/usr/bin/env", command);
}

bool loadsCairo(const std::string& trace)
{
    return trace.find("file=libcairo.so.2") != std::string::npos;
}

}  // namespace

TEST(PictureLibrary, IsLoadedOnlyWhenAPictureIsDrawn)
{
    ScratchDirectory dir;
    struct Case {
        std::vector<std::string> args;
        bool draws;
    };
    const std::vector<Case> cases = {
        {{"--help"}, false},
        {{"--battles", "1", "--seed", "1"}, false},
        {{"--battles", "2", "--seed", "1", "--stats-only", "--json", dir.file("run.json")}, false},
        {{"sweep", "--vary", "object.x=1000,2000", "--battles", "1", "--seed", "1", "--json", dir.file("s.json")}, false},
        {{"sweep", "--vary", "object.x=1000,2000", "--battles", "1", "--seed", "1", "--heatmap", dir.file("s.png")}, true},
        {{"sweep", "--vary", "object.x=1000,2000", "--battles", "1", "--seed", "1", "--heatmap", dir.file("s.svg")}, true},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runTracingLibraries(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back() << "\n" << r.err.substr(0, 2000);
        EXPECT_EQ(loadsCairo(r.err), c.draws) << c.args.back();
    }
    EXPECT_EQ(readFile(dir.path() / "s.png").substr(1, 3), "PNG");
    EXPECT_NE(readFile(dir.path() / "s.svg").find("<svg"), std::string::npos);
}

TEST(PictureLibrary, ALibraryThatCannotBeLoadedFailsThePictureAloneWithItsReason)
{
    // A file of the library's name that is no library comes first on the
    // search path.
    ScratchDirectory dir;
    writeFile(dir.path() / "libcairo.so.2", "not a library\n");
    const ProcessResult r = runTracingLibraries({"sweep", "--vary", "object.x=1000,2000", "--battles", "1", "--seed",
                                                 "1", "--json", dir.file("s.json"), "--heatmap", dir.file("s.png")},
                                                dir.path().string());
    EXPECT_EQ(r.status, 1);  // a result could not be written at the end
    EXPECT_NE(r.err.find("zarnik-batch: --heatmap: cannot load the picture library: " + dir.file("libcairo.so.2")),
              std::string::npos)
        << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    // The run's table went out; no result file was left half done.
    EXPECT_NE(r.out.find("object.x"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"libcairo.so.2"});
}
