#pragma once

#include <cstdio>
#include <string>

// An output file that appears only when the run completes: everything is
// written to a temporary file beside the target, which replaces the target
// at commit(). An interrupted or failed run removes the temporary file and
// leaves the target as it was. The path "-" stands for standard output: the
// text is kept in an anonymous temporary file and copied there at commit(),
// so standard output never receives half a result either.
class ResultFile {
public:
    ResultFile() = default;
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Creates the temporary file. On failure returns false with a message
    // that names the path and the reason.
    bool open(const std::string& path, std::string& error);

    bool isOpen() const { return stream_ != nullptr; }
    std::FILE* stream() const { return stream_; }

    // Flushes the text and puts it in place. On failure (a write error, a
    // full disk, a rename that fails) returns false with a message; the
    // target is then left as it was.
    bool commit(std::string& error);

    // Removes the temporary file; the target is left as it was.
    void discard();

private:
    std::string path_;
    std::string temporaryPath_;  // empty for standard output
    std::FILE* stream_ = nullptr;
};
