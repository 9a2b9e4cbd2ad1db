#pragma once

#include <atomic>
#include <functional>

// Ctrl-C, SIGTERM and SIGHUP as a request to stop: the handler only sets
// this flag, notes the signal and wakes a watcher thread, which calls the
// stop action given to install() on an ordinary thread. A second such
// signal, SIGQUIT at any time, or any of them once the clean-up has begun
// removes the temporary files (TemporaryFileList) and ends the program with
// that signal.
class InterruptFlag {
public:
    // Installs the handlers (once per process), clears the flag and starts
    // the watcher, which calls `onStop` once per stop request.
    static void install(std::function<void()> onStop = {});
    // From now on every one of the signals ends the program at once, after
    // removing the temporary files: the run is over, only its outputs are
    // still being put in place.
    static void enterCleanup();
    // From now on none of the signals stops the program: the results are
    // being renamed into place, which takes microseconds, and are then all
    // in place; a stop now would leave some new results beside old ones.
    // The program then ends with the status of a completed run, and a
    // signal that comes later, while it ends, is ignored.
    static void enterFinalRenames();
    // Stops the watcher and puts the default actions back (after the final
    // renames: ignores the signals, as the program is only ending).
    static void uninstall();

    // A stop asked for by the program itself (e.g. a reader that went away);
    // it wakes the watcher as a signal does.
    static void request();

    static const std::atomic<bool>& flag();
    static bool raised();
    // The signal that asked for the stop; 0 for none or a request().
    static int signalNumber();
};
