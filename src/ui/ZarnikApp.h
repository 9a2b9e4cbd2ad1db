#pragma once

#include <QApplication>
#include <QString>

#include <cstdint>
#include <optional>

// What the command line asks for: the window, or a screenshot of it in the
// middle of a run (`--screenshot FILE [--steps N] [--seed S]`).
struct CommandLine {
    std::optional<QString> screenshotFile;
    int steps = 300;                     // battle steps before the screenshot
    std::optional<std::uint32_t> seed;   // run seed; the calendar second without
};

// Reads the arguments after the program name that Qt has left; on an error
// returns false with a one-line message in `error`.
bool parseCommandLine(const QStringList& arguments, CommandLine& out, QString& error);

// The application: runs the main dialog, and with it the program.
class CZarnikApp : public QApplication {
public:
    CZarnikApp(int& argc, char** argv);

    // Shows the main dialog modally; the program ends when it closes.
    int InitInstance();

    // Starts a run with the dialog's defaults, grabs the whole window as a PNG
    // after `steps` battle steps (or at the end of the run, if sooner) and
    // closes it. Returns the exit status.
    static int RunScreenshot(const QString& file, int steps, std::optional<std::uint32_t> seed);
};
