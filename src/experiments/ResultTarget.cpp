/*
 * Turns a path into a description of where output will go, using only lookups on the file system:
 * nothing is created or opened here. Standard output is handled first and any other path goes on
 * to the file branch, which tells existing files from names still to be created. Each refusal
 * returns no value and leaves a message in the caller's string. The recorded identity then lets
 * two targets be compared before either is written.
 */
#include "experiments/ResultTarget.h"

#include "experiments/PathNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using pathnames::danglingEnd;
using pathnames::joined;
using pathnames::nameOf;
using pathnames::parentOf;
using pathnames::realPath;

namespace {

std::string describe(const std::string& path, int error) { return cannotBeWritten(path, std::strerror(error)); }

}  // namespace

std::string cannotBeWritten(const std::string& path, const std::string& reason)
{
    return path + ": cannot be written: " + reason;
}

std::optional<ResultTarget> ResultTarget::resolve(const std::string& path, std::string& error)
{
    if (path == kStandardOutputPath) {
        ResultTarget t;
        t.path = path;
        t.kind = Kind::StandardOutput;
        // Standard output redirected to a file is that file: a result written
        // there under its own name would be lost with it.
        struct stat st {};
        // For a terminal or a pipe, exists stays false and resolvedPath stays empty, so
        // sameFileAs() matches it with nothing.
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
            t.exists = true;
            t.device = st.st_dev;
            t.inode = st.st_ino;
        }
        return t;
    }
    return resolveFile(path, error);
}

std::optional<ResultTarget> ResultTarget::resolveFile(const std::string& path, std::string& error)
{
    ResultTarget t;
    t.path = path;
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
        // The later rename needs write permission on the folder only, so without this check a
        // read-only file would be replaced all the same.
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
    // Only ENOENT can mean a file still to be created; a loop of links or a closed folder, for
    // instance, is reported as it is.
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
    if (::access(directory->c_str(), W_OK) != 0) {
        error = describe(path, errno);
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
    // Two targets still to be created match by their final absolute path. The test for empty keeps
    // two standard outputs that are not regular files from comparing equal.
    return !resolvedPath.empty() && resolvedPath == other.resolvedPath;
}
