#pragma once

// Runs zarnik-batch (or any program) as a child process for the tests: its
// standard output and error are captured, standard error may be a terminal
// instead of a pipe, and a signal can be sent while it runs.

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal for a child killed by one
    int killedBy = 0; // the signal that killed the child; 0 when it exited
};

// How the child's standard streams are set up.
struct SpawnOptions {
    // Standard error is a pseudo-terminal whose output is captured like a
    // pipe's.
    bool stderrIsTerminal = false;
    // Standard output goes to this file instead of a pipe.
    std::string stdoutPath;
    // The child starts with these of its descriptors 0, 1 and 2 closed.
    bool closeStdin = false;
    bool closeStdout = false;
    bool closeStderr = false;
};

class Subprocess {
public:
    // Starts `program` with `args`. With `stderrIsTerminal` the child's
    // standard error is a pseudo-terminal whose output is captured like a
    // pipe's; with a `stdoutPath` its standard output goes to that file.
    Subprocess(const std::string& program, const std::vector<std::string>& args, bool stderrIsTerminal = false,
               const std::string& stdoutPath = {})
        : Subprocess(program, args, SpawnOptions{stderrIsTerminal, stdoutPath})
    {
    }

    Subprocess(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options)
    {
        const bool stderrIsTerminal = options.stderrIsTerminal;
        const std::string& stdoutPath = options.stdoutPath;
        int outPipe[2];
        if (::pipe(outPipe) != 0)
            return;
        int errRead = -1, errWrite = -1;
        if (stderrIsTerminal) {
            if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0)
                return;
        } else {
            int errPipe[2];
            if (::pipe(errPipe) != 0)
                return;
            errRead = errPipe[0];
            errWrite = errPipe[1];
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (stdoutPath.empty())
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, errWrite, 2);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errRead);
        // The pipes' own descriptors must not stay open in the child: the
        // child would hold its own pipe open, and a closed stream would not
        // read as closed.
        if (outPipe[1] > 2)
            posix_spawn_file_actions_addclose(&actions, outPipe[1]);
        if (errWrite > 2)
            posix_spawn_file_actions_addclose(&actions, errWrite);
        if (options.closeStdin)
            posix_spawn_file_actions_addclose(&actions, 0);
        if (options.closeStdout)
            posix_spawn_file_actions_addclose(&actions, 1);
        if (options.closeStderr)
            posix_spawn_file_actions_addclose(&actions, 2);

        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        ::close(errWrite);
        outFd_ = outPipe[0];
        errFd_ = errRead;
        if (rc != 0)
            pid_ = -1;
    }

    ~Subprocess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeFd(outFd_);
        closeFd(errFd_);
    }

    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads output until `done` holds for the standard output read so far,
    // or until the timeout. Returns whether `done` was reached.
    bool readUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout,
                   std::string ProcessResult::*stream = &ProcessResult::out)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done(result_.*stream)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pollOnce(static_cast<int>(left.count())))
                return done(result_.*stream);
        }
        return true;
    }

    // Stops reading standard output, as a reader that has seen enough does:
    // the child's next write to it fails with EPIPE.
    void closeOutput() { closeFd(outFd_); }

    pid_t pid() const { return pid_; }

    // Whether the pipe of standard output is full, its reader having read
    // nothing: the child's next write to it blocks.
    bool outputPipeFull() const
    {
        int unread = 0;
        const int capacity = ::fcntl(outFd_, F_GETPIPE_SZ);
        return outFd_ >= 0 && capacity > 0 && ::ioctl(outFd_, FIONREAD, &unread) == 0 && unread >= capacity;
    }

    void signal(int sig)
    {
        if (pid_ > 0)
            ::kill(pid_, sig);
    }

    // Waits up to `timeout` for the child to end without reading its output
    // (a child blocked on a full pipe stays blocked). Returns its status as
    // finish() does, or -1 while it still runs.
    const ProcessResult& result() const { return result_; }

    int waitWithoutReading(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                pid_ = -1;
                result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                result_.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                return result_.status;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return result_.status;
    }

    // Reads everything to the end and waits for the child (killing it after
    // `timeout`).
    ProcessResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(ZARNIK_BATCH_CHILD_TIMEOUT))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (outFd_ >= 0 || errFd_ >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                signal(SIGKILL);
                break;
            }
            pollOnce(static_cast<int>(left.count()));
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            if (WIFEXITED(status))
                result_.status = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) {
                result_.status = 128 + WTERMSIG(status);
                result_.killedBy = WTERMSIG(status);
            }
        }
        return result_;
    }

private:
    // Waits up to `ms` for output and reads what there is; false when both
    // streams have ended or nothing came in time.
    bool pollOnce(int ms)
    {
        pollfd fds[2];
        int n = 0;
        if (outFd_ >= 0)
            fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0)
            fds[n++] = {errFd_, POLLIN, 0};
        if (n == 0)
            return false;
        if (::poll(fds, static_cast<nfds_t>(n), ms) <= 0)
            return false;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            int& fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
            std::string& into = fds[i].fd == outFd_ ? result_.out : result_.err;
            char buffer[65536];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, static_cast<std::size_t>(got));
            else
                closeFd(fd);  // end of file, or EIO once a terminal's last writer has gone
        }
        return true;
    }

    static void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    ProcessResult result_;
};

// Runs the program to its end.
inline ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                bool stderrIsTerminal = false)
{
    Subprocess child(program, args, stderrIsTerminal);
    return child.finish();
}
