#include "experiments/ResultFile.h"

#include "experiments/PathNames.h"

#include "experiments/TemporaryFileList.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed short prefix and six random characters: the name fits wherever
// the target's own name does.
constexpr char kTemporaryPrefix[] = ".zarnik.";

// Creates a new temporary file in the open directory `directory`; its name
// goes to `name`. Returns the descriptor, or -1 with errno set.
int createTemporary(int directory, std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = kTemporaryPrefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// How often a FIFO without a reader is tried again.
constexpr auto kFifoRetry = std::chrono::milliseconds(20);

// Opens a target that is not a regular file for writing. A FIFO waits for its
// reader (but not past `stopWaiting`, so that Ctrl-C ends a program whose
// FIFO nobody reads: errno is then EINTR), or, with InPlaceOpen::AtOnce, is
// refused at once with ENXIO when nobody reads from it.
int openInPlace(const std::string& path, InPlaceOpen how, bool (*stopWaiting)())
{
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return ::open(path.c_str(), flags);
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
        if (fd >= 0) {
            // Writes block again, as on any other output.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || how == InPlaceOpen::AtOnce)
            return -1;
        if (stopWaiting && stopWaiting()) {
            errno = EINTR;
            return -1;
        }
        std::this_thread::sleep_for(kFifoRetry);
    }
}

// Writes all of `bytes` to `fd`; false with errno set on failure. A reader
// that went away shows as EPIPE here instead of ending the program.
bool writeAll(int fd, const char* bytes, std::size_t size)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    int error = 0;
    for (std::size_t at = 0; at < size;) {
        const ssize_t put = ::write(fd, bytes + at, size - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            error = errno;
            break;
        }
        at += static_cast<std::size_t>(put);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    errno = error;
    return error == 0;
}

std::string describe(const std::string& path, int error)
{
    return cannotBeWritten(path, error == ENXIO ? "no one reads from it" : std::strerror(error));
}

}  // namespace

ResultFile::~ResultFile() { discard(); }

bool ResultFile::open(const std::string& path, std::string& error, InPlaceOpen how, bool (*stopWaiting)())
{
    const auto target = ResultTarget::resolve(path, error);
    return target && open(*target, error, how, stopWaiting);
}

bool ResultFile::open(const ResultTarget& target, std::string& error, InPlaceOpen how, bool (*stopWaiting)())
{
    discard();
    target_ = target;
    errorNumber_ = 0;

    if (target.kind != ResultTarget::Kind::Replace) {
        if (target.kind == ResultTarget::Kind::StandardOutput) {
            destination_ = STDOUT_FILENO;
        } else {
            // A FIFO waits here for its reader, before any battle.
            destination_ = openInPlace(target.finalPath, how, stopWaiting);
            if (destination_ < 0)
                return fail(error, errno);
            ownsDestination_ = true;
        }
        stream_ = std::tmpfile();
        if (!stream_) {
            const int e = errno;
            discard();
            return fail(error, e);
        }
        return true;
    }

    // The folder stays open until the end, so that the temporary file and
    // its rename stay in it whatever happens to its name meanwhile.
    directory_ = ::open(target.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0)
        return fail(error, errno);
    const int fd = createTemporary(directory_, temporaryName_);
    if (fd < 0) {
        const int e = errno;
        discard();
        return fail(error, e);
    }
    temporarySlot_ = TemporaryFileList::add(directory_, temporaryName_.c_str());
    ::fchmod(fd, pathnames::newFileMode());
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        const int e = errno;
        ::close(fd);
        discard();
        return fail(error, e);
    }
    return true;
}

bool ResultFile::fail(std::string& error, int errorNumber)
{
    errorNumber_ = errorNumber;
    if (target_.kind == ResultTarget::Kind::StandardOutput)
        error = "cannot write standard output: " + std::string(std::strerror(errorNumber));
    else
        error = describe(target_.path, errorNumber);
    return false;
}

bool ResultFile::copyTo(int fd)
{
    std::rewind(stream_);
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream_)) > 0)
        if (!writeAll(fd, buffer, n))
            return false;
    if (std::ferror(stream_)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool ResultFile::commit(std::string& error)
{
    if (!stream_)
        return fail(error, EBADF);
    if (temporaryName_.empty()) {
        // Whatever went to standard output through stdio comes first.
        if (destination_ == STDOUT_FILENO && std::fflush(stdout) != 0) {
            const int e = errno;
            discard();
            return fail(error, e);
        }
        const bool copied = std::fflush(stream_) == 0 && !std::ferror(stream_) && copyTo(destination_);
        const int copyError = errno;
        bool closed = true;
        int closeError = 0;
        if (ownsDestination_) {
            closed = ::close(destination_) == 0;
            closeError = errno;
            ownsDestination_ = false;
        }
        discard();
        if (!copied)
            return fail(error, copyError);
        if (!closed)
            return fail(error, closeError);
        return true;
    }

    return finishWriting(error) && putInPlace(error);
}

bool ResultFile::finishWriting(std::string& error)
{
    if (temporaryName_.empty() || !stream_)
        return true;
    errno = 0;
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int e = errno;
    const bool closed = std::fclose(stream_) == 0;
    if (written && !closed)
        e = errno;
    stream_ = nullptr;
    if (!written || !closed) {
        discard();
        // A short write need not say why.
        return fail(error, e != 0 ? e : EIO);
    }
    return true;
}

bool ResultFile::putInPlace(std::string& error)
{
    if (temporaryName_.empty())
        return true;
    const std::string finalName = pathnames::nameOf(target_.finalPath);
    if (::renameat(directory_, temporaryName_.c_str(), directory_, finalName.c_str()) != 0) {
        const int e = errno;
        discard();
        return fail(error, e);
    }
    // Forgotten only now: unlinking a name that was just renamed away is
    // harmless, while a name forgotten too early could be left behind.
    TemporaryFileList::forget(temporarySlot_);
    temporarySlot_ = -1;
    temporaryName_.clear();
    ::close(directory_);
    directory_ = -1;
    return true;
}

void ResultFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (ownsDestination_) {
        ::close(destination_);
        ownsDestination_ = false;
    }
    destination_ = -1;
    if (!temporaryName_.empty()) {
        ::unlinkat(directory_, temporaryName_.c_str(), 0);
        TemporaryFileList::forget(temporarySlot_);
        temporarySlot_ = -1;
        temporaryName_.clear();
    }
    if (directory_ >= 0) {
        ::close(directory_);
        directory_ = -1;
    }
}
