#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QString>

#include <cstdint>
#include <optional>

// What the command line asks for:
//   zarnik [--scenario FILE] [--seed S] [--first-battle K] [--battles N]
//          [--run] [--delay MS] [--save-log FILE] [--save-results PNG] [--quit]
// sets up the window (the scenario from a scenario file or a result
// document; with --run a run starts at once; with --save-log the log is
// written when a run ends, with --quit the program ends then), and
//   zarnik --screenshot FILE [--steps N] [--seed S]
// writes a screenshot of the window in the middle of a run instead.
struct CommandLine {
    std::optional<QString> screenshotFile;
    int steps = 300;                     // battle steps before the screenshot
    std::optional<std::uint32_t> seed;   // run seed; the calendar second without
    std::optional<std::uint64_t> firstBattle;
    std::optional<long long> battles;    // the repeat count
    std::optional<int> delayMs;          // the speed trackbar's position
    std::optional<QString> saveLogFile;
    std::optional<QString> scenarioFile;
    std::optional<QString> saveResultsFile;
    bool run = false;
    bool quit = false;
    bool help = false;
};

// Reads the arguments after the program name that Qt has left; on an error
// returns false with a one-line message in `error`.
bool parseCommandLine(const QStringList& arguments, CommandLine& out, QString& error);
// The --help text.
QString commandLineHelp();

// Makes Qt's own texts (the standard buttons, the file and input dialogs, the
// edit boxes' menus) Russian, as the rest of the program is, whatever the
// user's locale: installs Qt's Russian catalogue from `directory` into the
// application. False, and Qt's English texts stay, when it is not there.
bool installQtTranslations(QCoreApplication& app, const QString& directory);

// The application: runs the main dialog, and with it the program. The
// program also ends when its window goes without being closed: destroyed by
// another X client, the program ends as on a close; when the connection to
// the X server is lost (Qt then ends the process, status 1), a run in
// progress is stopped first.
class CZarnikApp : public QApplication, public QAbstractNativeEventFilter {
public:
    CZarnikApp(int& argc, char** argv);

    // Watches for the main dialog's X window being destroyed.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Shows the main dialog modally, set up as the command line says; the
    // program ends when it closes. Returns the exit status: 0, 1 when the
    // log could not be saved, 2 when the scenario file cannot be used.
    int InitInstance(const CommandLine& commandLine = CommandLine());

    // Starts a run with the dialog's defaults, grabs the whole window (at its
    // layout's size) as a PNG
    // after `steps` battle steps (or at the end of the run, if sooner) and
    // closes it. Returns the exit status.
    static int RunScreenshot(const QString& file, int steps, std::optional<std::uint32_t> seed);
};
