#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// The path that stands for standard output.
inline constexpr const char* kStandardOutputPath = "-";

// "PATH: cannot be written: REASON", the one message of every target that
// cannot take its file.
std::string cannotBeWritten(const std::string& path, const std::string& reason);

// Where a result option's text goes, as the file system shows it before the
// run: standard output ("-"), a regular file (existing or not) that a
// complete temporary file replaces, or something that is not a regular file
// (a device, a FIFO) and is written in place.
struct ResultTarget {
    enum class Kind {
        StandardOutput,
        Replace,
        InPlace,
    };

    Kind kind = Kind::StandardOutput;
    std::string path;       // as given
    // Replace: the name the finished file gets, with every symbolic link on
    // the way followed, and its directory, where the temporary file goes.
    // InPlace: the path as given.
    std::string finalPath;
    std::string directory;

    // What the target is: device and inode of an existing file, or else the
    // absolute path it will have (for a file still to be created).
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolvedPath;

    // Looks at `path` on the file system. A directory, a missing directory
    // on the way, or a file or folder the user may not write is refused with
    // a message that names the path and the reason. resolve() takes "-" for
    // standard output; resolveFile() takes every path for a file.
    static std::optional<ResultTarget> resolve(const std::string& path, std::string& error);
    static std::optional<ResultTarget> resolveFile(const std::string& path, std::string& error);

    // Whether both name the same file, however they are spelt: through a
    // symbolic link, a hard link or another relative path.
    bool sameFileAs(const ResultTarget& other) const;
};
