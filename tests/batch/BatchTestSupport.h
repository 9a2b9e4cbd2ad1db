#pragma once

// Helpers shared by the tests that run zarnik-batch as a program.

#include "Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The program under test; ZARNIK_BATCH_EXE in the environment puts another
// build in its place.
inline const std::string kBatchExe = std::getenv("ZARNIK_BATCH_EXE") ? std::getenv("ZARNIK_BATCH_EXE") : ZARNIK_BATCH_EXE;

inline ProcessResult runBatchProgram(const std::vector<std::string>& args, bool stderrIsTerminal = false)
{
    return runProgram(kBatchExe, args, stderrIsTerminal);
}

// Runs the program and expects status 0, showing its standard error if not.
inline ProcessResult runOk(const std::vector<std::string>& args)
{
    ProcessResult r = runBatchProgram(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory for one test's files, removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarnik-batch-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline int countLines(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

inline const std::string kBattleEnded = "Бой завершён.";

// How many battles a log has ended so far.
inline int endedBattles(const std::string& out)
{
    int count = 0;
    for (std::size_t at = out.find(kBattleEnded); at != std::string::npos; at = out.find(kBattleEnded, at + 1))
        ++count;
    return count;
}

// The arguments `args` followed by `more`.
inline std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The battles done on the last progress line ("D/T battles, ...") that
// standard error shows on a terminal; -1 before the first one.
inline long long battlesDoneOnProgressLine(const std::string& err)
{
    const std::size_t at = err.rfind(" battles");
    const std::size_t slash = at == std::string::npos ? at : err.rfind('/', at);
    if (slash == std::string::npos)
        return -1;
    std::size_t start = slash;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(err[start - 1])))
        --start;
    return start == slash ? -1 : std::stoll(err.substr(start, slash - start));
}
