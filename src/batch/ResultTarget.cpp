#include "batch/ResultTarget.h"

#include "batch/BatchOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the kernel allows on one lookup: a longer chain is a loop.
constexpr int kMaxLinkHops = 40;

std::string describe(const std::string& path, int error) { return "cannot write '" + path + "': " + std::strerror(error); }

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> realPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string joined(const std::string& directory, const std::string& name)
{
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Follows the chain of symbolic links that starts at `path` and ends at a
// name that does not exist: the name a dangling link would create.
std::optional<std::string> danglingEnd(const std::string& path, int& error)
{
    std::string at = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return at;
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) {
            // It exists after all (made meanwhile): let the caller see it.
            error = EEXIST;
            return std::nullopt;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string link(target.data(), static_cast<std::size_t>(n));
        at = !link.empty() && link[0] == '/' ? link : joined(parentOf(at), link);
    }
    error = ELOOP;
    return std::nullopt;
}

}  // namespace

std::optional<ResultTarget> ResultTarget::resolve(const std::string& path, std::string& error)
{
    ResultTarget t;
    t.path = path;
    if (path == kStandardOutputPath) {
        t.kind = Kind::StandardOutput;
        // Standard output redirected to a file is that file: a result written
        // there under its own name would be lost with it.
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
            t.exists = true;
            t.device = st.st_dev;
            t.inode = st.st_ino;
        }
        return t;
    }
    if (path.empty()) {
        error = describe(path, ENOENT);
        return std::nullopt;
    }

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        t.exists = true;
        t.device = st.st_dev;
        t.inode = st.st_ino;
        if (S_ISDIR(st.st_mode)) {
            error = describe(path, EISDIR);
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) {
            t.kind = Kind::InPlace;
            t.finalPath = path;
            return t;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            error = describe(path, errno);
            return std::nullopt;
        }
        const auto resolved = realPath(path);
        if (!resolved) {
            error = describe(path, errno);
            return std::nullopt;
        }
        t.kind = Kind::Replace;
        t.finalPath = *resolved;
        t.resolvedPath = *resolved;
        t.directory = parentOf(*resolved);
        return t;
    }
    if (errno != ENOENT) {
        error = describe(path, errno);
        return std::nullopt;
    }

    // Nothing there yet, or a dangling link: the file is created where the
    // last link of the chain points, in a directory that must exist.
    int e = 0;
    const auto end = danglingEnd(path, e);
    if (!end) {
        error = describe(path, e);
        return std::nullopt;
    }
    const auto directory = realPath(parentOf(*end));
    if (!directory) {
        error = describe(path, errno);
        return std::nullopt;
    }
    struct stat dir {};
    if (::stat(directory->c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
        error = describe(path, ENOTDIR);
        return std::nullopt;
    }
    t.kind = Kind::Replace;
    t.directory = *directory;
    t.finalPath = joined(*directory, nameOf(*end));
    t.resolvedPath = t.finalPath;
    return t;
}

bool ResultTarget::sameFileAs(const ResultTarget& other) const
{
    if (exists && other.exists)
        return device == other.device && inode == other.inode;
    if (exists || other.exists)
        return false;
    return !resolvedPath.empty() && resolvedPath == other.resolvedPath;
}
