#include "batch/ResultFile.h"

#include "batch/BatchOptions.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string describe(const std::string& path, int error) { return "cannot write '" + path + "': " + std::strerror(error); }

// The permissions a newly created file gets (0666 less the umask), for the
// temporary file that mkstemp creates as 0600. Reading the umask sets it for
// a moment, so this runs only while the program has a single thread.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ResultFile::~ResultFile() { discard(); }

bool ResultFile::open(const std::string& path, std::string& error)
{
    discard();
    path_ = path;
    if (path == kStandardOutputPath) {
        stream_ = std::tmpfile();
        if (!stream_) {
            error = "cannot create a temporary file for standard output: " + std::string(std::strerror(errno));
            return false;
        }
        return true;
    }

    // The target itself must be replaceable by a file the user may write.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) {
            error = describe(path, EISDIR);
            return false;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            error = describe(path, errno);
            return false;
        }
    }

    std::vector<char> name(path.begin(), path.end());
    static const char suffix[] = ".tmp.XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminating 0
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = describe(path, errno);
        return false;
    }
    temporaryPath_ = name.data();
    ::fchmod(fd, newFileMode());
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        const int e = errno;
        ::close(fd);
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        error = describe(path, e);
        return false;
    }
    return true;
}

bool ResultFile::commit(std::string& error)
{
    if (!stream_) {
        error = describe(path_, EBADF);
        return false;
    }
    if (temporaryPath_.empty()) {
        // Standard output: copy the anonymous file over.
        bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
        std::rewind(stream_);
        char buffer[1 << 16];
        std::size_t n = 0;
        while (ok && (n = std::fread(buffer, 1, sizeof buffer, stream_)) > 0)
            ok = std::fwrite(buffer, 1, n, stdout) == n;
        ok = ok && !std::ferror(stream_) && std::fflush(stdout) == 0;
        const int e = errno;
        std::fclose(stream_);
        stream_ = nullptr;
        if (!ok)
            error = "cannot write standard output: " + std::string(std::strerror(e));
        return ok;
    }

    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int e = errno;
    const bool closed = std::fclose(stream_) == 0;
    if (written && !closed)
        e = errno;
    stream_ = nullptr;
    if (!written || !closed) {
        discard();
        error = describe(path_, e);
        return false;
    }
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        e = errno;
        discard();
        error = describe(path_, e);
        return false;
    }
    temporaryPath_.clear();
    return true;
}

void ResultFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}
