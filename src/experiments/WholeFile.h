#pragma once

#include "experiments/ResultFile.h"

#include <stdexcept>
#include <string>

// A whole file could not be written; the message names the path and why.
class WholeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A target written in place could not be opened at once: a FIFO that no one
// reads from. Nothing was written.
class WholeFileNoReader : public WholeFileError {
public:
    using WholeFileError::WholeFileError;
};

// Whether `path` can take a whole file: a regular file the user may write,
// a name still to be created in a directory that exists (through a dangling
// symbolic link too), or something that is not a regular file (a device, a
// FIFO). Returns an empty string when it can, else "PATH: cannot be written:
// REASON" (a directory, a missing directory on the way, no permission).
std::string wholeFileTargetProblem(const std::string& path);

// Writes `bytes` as the whole content of `path` through ResultFile, as every
// result of both programs is written. A regular file (existing or not) is
// written into a temporary file beside it (in its folder, held open), which
// then replaces it, so that a reader never sees half a file; a symbolic link
// is followed, so the file it points to is replaced and the link stays. A
// target that exists and is not a regular file (a device, a FIFO) is written
// in place, with no temporary file and no rename. A directory is refused.
// Throws WholeFileError on any failure, a write error included (a full disk
// or device, a reader that went away); a replaced file is then left as it
// was. With InPlaceOpen::AtOnce a program that must not wait (a window) is
// told at once, with WholeFileNoReader, that a FIFO has no reader.
void writeWholeFile(const std::string& path, const std::string& bytes, InPlaceOpen open = InPlaceOpen::Wait);
