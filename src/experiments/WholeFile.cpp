#include "experiments/WholeFile.h"

#include "experiments/PathNames.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pathnames::joined;
using pathnames::nameOf;
using pathnames::parentOf;
using pathnames::realPath;

namespace {

// A fixed short prefix and mkstemp's random part: the name fits wherever the
// target's own name does.
constexpr char kTemporaryName[] = "/.zarnik.XXXXXX";

[[noreturn]] void fail(const std::string& path, int error)
{
    throw WholeFileError(path + ": cannot be written: " + std::strerror(error));
}

// Where the text goes: written in place, or a regular file at `finalPath`
// (every symbolic link followed) replaced from a temporary in `directory`.
struct Target {
    bool inPlace = false;
    bool fifo = false;
    std::string finalPath;
    std::string directory;
};

// The name a dangling link at `path` would create.
std::string danglingEnd(const std::string& path)
{
    int error = 0;
    if (auto end = pathnames::danglingEnd(path, error))
        return *end;
    fail(path, error);
}

Target resolve(const std::string& path)
{
    if (path.empty())
        fail(path, ENOENT);
    Target t;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(path, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            t.inPlace = true;
            t.fifo = S_ISFIFO(st.st_mode);
            t.finalPath = path;
            return t;
        }
        if (::access(path.c_str(), W_OK) != 0)
            fail(path, errno);
        const auto resolved = realPath(path);
        if (!resolved)
            fail(path, errno);
        t.finalPath = *resolved;
        t.directory = parentOf(*resolved);
        return t;
    }
    if (errno != ENOENT)
        fail(path, errno);
    const std::string end = danglingEnd(path);
    const auto directory = realPath(parentOf(end));
    if (!directory)
        fail(path, errno);
    struct stat dir {};
    if (::stat(directory->c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        fail(path, ENOTDIR);
    if (::access(directory->c_str(), W_OK) != 0)
        fail(path, errno);
    t.directory = *directory;
    t.finalPath = joined(*directory, nameOf(end));
    return t;
}

// Writes all of `bytes`; returns 0 or the errno of the failed write.
int writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// A write to a pipe whose reader went away must fail with EPIPE here, not
// end the program.
int writeIgnoringSigpipe(int fd, const std::string& bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    const int error = writeAll(fd, bytes);
    ::sigaction(SIGPIPE, &previous, nullptr);
    return error;
}

}  // namespace

std::string wholeFileTargetProblem(const std::string& path)
{
    try {
        resolve(path);
    } catch (const WholeFileError& e) {
        return e.what();
    }
    return {};
}

void writeWholeFile(const std::string& path, const std::string& bytes, InPlaceOpen open)
{
    const Target target = resolve(path);
    if (target.inPlace) {
        // Opened without waiting, a FIFO with no reader fails with ENXIO
        // instead of blocking until one comes.
        const bool atOnce = open == InPlaceOpen::AtOnce;
        const int fd = ::open(target.finalPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (atOnce ? O_NONBLOCK : 0));
        if (fd < 0 && atOnce && errno == ENXIO && target.fifo)
            throw WholeFileNoReader(path + ": cannot be written: no one reads from it");
        if (fd < 0)
            fail(path, errno);
        // The bytes themselves are written as to any target opened waiting.
        int error = 0;
        if (atOnce) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
                error = errno;
        }
        if (error == 0)
            error = writeIgnoringSigpipe(fd, bytes);
        if (::close(fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
        if (error != 0)
            fail(path, error);
        return;
    }

    std::string temporary = target.directory + kTemporaryName;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, errno);
    int error = ::fchmod(fd, pathnames::newFileMode()) == 0 ? 0 : errno;
    if (error == 0)
        error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.finalPath.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(path, error);
    }
}
