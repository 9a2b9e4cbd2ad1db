#pragma once

#include <atomic>

// Ctrl-C as a request to stop: the SIGINT handler only sets this flag. It
// resets itself to the default action, so a second Ctrl-C ends the program
// at once.
class InterruptFlag {
public:
    // Installs the handler (once per process) and clears the flag.
    static void install();
    // Puts the default action back.
    static void uninstall();

    static const std::atomic<bool>& flag();
    static bool raised();
};
