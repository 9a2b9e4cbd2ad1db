#pragma once

#include "experiments/ResultTarget.h"

#include <cstdio>
#include <string>

// How a target written in place (a device, a FIFO) is opened.
enum class InPlaceOpen {
    Wait,    // as long as it takes: a FIFO waits for its reader to come
    AtOnce,  // or not at all: a FIFO that no one reads from is refused (ENXIO)
};

// An output that appears only when it is complete: the one way both programs
// write their files. A regular file is
// written as a temporary file in the target's directory (a short name that
// always fits, whatever the target's), which replaces the target at
// commit(); an interrupted or failed run removes the temporary file and
// leaves the target as it was. Standard output and targets that are not
// regular files (a device, a FIFO) are opened at once but receive the text
// only at commit(), from an anonymous temporary file, so they never receive
// half a result either.
class ResultFile {
public:
    ResultFile() = default;
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Opens the resolved `target`. A FIFO waits for its reader as `how`
    // says, and stops waiting (EINTR) once `stopWaiting` says so. On failure
    // returns false with a message that names the path and the reason, and
    // errorNumber() says why.
    bool open(const ResultTarget& target, std::string& error, InPlaceOpen how = InPlaceOpen::Wait,
              bool (*stopWaiting)() = nullptr);
    // Resolves `path` ("-": standard output) first.
    bool open(const std::string& path, std::string& error, InPlaceOpen how = InPlaceOpen::Wait,
              bool (*stopWaiting)() = nullptr);

    bool isOpen() const { return stream_ != nullptr; }
    std::FILE* stream() const { return stream_; }

    // Flushes the text and puts it in place. On failure (a write error, a
    // full disk, a reader that went away, a rename that fails) returns false
    // with a message, and errorNumber() says why; the target is then left as
    // it was, but for what a device or pipe already received.
    bool commit(std::string& error);
    int errorNumber() const { return errorNumber_; }

    // commit() of a regular file in two steps, for results that go into
    // place together: the temporary file written out and closed, then
    // renamed over its target. Both do nothing for the other targets, which
    // take commit(). On failure as commit().
    bool finishWriting(std::string& error);
    bool putInPlace(std::string& error);

    // Removes the temporary file; the target is left as it was.
    void discard();

private:
    bool fail(std::string& error, int errorNumber);
    bool copyTo(int fd);

    ResultTarget target_;
    int directory_ = -1;         // the target's folder, held open, for a regular file
    std::string temporaryName_;  // in it; empty unless a regular file is replaced
    int temporarySlot_ = -1;     // its entry in TemporaryFileList
    int destination_ = -1;       // where the anonymous text goes at commit()
    bool ownsDestination_ = false;
    std::FILE* stream_ = nullptr;
    int errorNumber_ = 0;
};
