#include "ui/ZarnikApp.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Whether the window system has a chance: a platform chosen explicitly, or a
// display to connect to.
bool platformConfigured(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// While the application connects to the window system, Qt's messages wait
// here: a failure to connect is fatal to Qt, and is then told in one line.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> g_heldMessages;

void holdStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "zarnik: cannot open a display (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
                     qgetenv("DISPLAY").constData(), qgetenv("WAYLAND_DISPLAY").constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages.push_back({type, context.category ? context.category : "", text});
}

void releaseStartupMessages(QtMessageHandler previous)
{
    qInstallMessageHandler(previous);
    for (const HeldMessage& m : g_heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (previous)
            previous(m.type, context, m.text);
    }
    g_heldMessages.clear();
}

// Reads the application's command line into `commandLine`. Returns the exit
// status when the program ends here: 2 after wrong input, 0 after --help.
std::optional<int> readCommandLine(CommandLine& commandLine)
{
    QString error;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!parseCommandLine(arguments, commandLine, error)) {
        std::fprintf(stderr, "zarnik: %s\n", qPrintable(error));
        return 2;
    }
    if (commandLine.help) {
        std::fputs(qPrintable(commandLineHelp()), stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!platformConfigured(argc, argv)) {
        // Help and a wrong command line need no window: they are answered
        // before the missing display is.
        QCoreApplication core(argc, argv);
        core.setApplicationName(QStringLiteral("zarnik"));
        CommandLine commandLine;
        if (const auto status = readCommandLine(commandLine))
            return *status;
        std::fputs("zarnik: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
        return 1;
    }

    const QtMessageHandler previous = qInstallMessageHandler(holdStartupMessage);
    CZarnikApp app(argc, argv);
    releaseStartupMessages(previous);

    CommandLine commandLine;
    if (const auto status = readCommandLine(commandLine))
        return *status;
    if (commandLine.screenshotFile)
        return CZarnikApp::RunScreenshot(*commandLine.screenshotFile, commandLine.steps, commandLine.seed);
    return app.InitInstance(commandLine);
}
