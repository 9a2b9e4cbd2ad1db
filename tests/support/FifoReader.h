#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// A reader at the FIFO `path` from now on: its read end is open when this
// returns, so that a writer that does not wait for a reader finds one, and a
// thread of its own collects everything written until the writer closes the
// FIFO (for ten seconds at most). "(not opened)" when it cannot be opened.
inline std::future<std::string> readFifoFromNow(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return std::async(std::launch::async, [fd] {
        if (fd < 0)
            return std::string("(not opened)");
        // Until a writer comes a read says end of file; the end that counts
        // comes after the bytes.
        std::string got;
        char buffer[65536];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 && !got.empty())
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
        return got;
    });
}
