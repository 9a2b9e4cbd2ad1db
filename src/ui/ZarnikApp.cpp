#include "ui/ZarnikApp.h"

#include "ui/ZarnikDlg.h"
#include "ui/ZarnikIcon.h"

#include "experiments/NumberParse.h"
#include "experiments/WholeFile.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTimer>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

struct NumberOption {
    const char* name;
    unsigned long long min;
    unsigned long long max;
};

constexpr NumberOption kSeedOption{"seed", 0, 4294967295ull};
constexpr NumberOption kFirstBattleOption{"first-battle", 0, 1000000000000000000ull};
constexpr NumberOption kBattlesOption{"battles", 0, 1000000000ull};
constexpr NumberOption kDelayOption{"delay", 1, 200};
constexpr NumberOption kStepsOption{"steps", 0, 2147483647ull};

// The value of a numeric option, decimal digits only, within its range.
bool readNumber(const QCommandLineParser& parser, const NumberOption& option, unsigned long long& value,
                QString& error)
{
    const QString text = parser.value(QString::fromLatin1(option.name));
    const std::optional<long long> v =
        parseWholeNumber(text.toStdString(), static_cast<long long>(option.min), static_cast<long long>(option.max));
    if (!v) {
        error = QStringLiteral("--%1: expected a whole number from %2 to %3, got '%4'")
                    .arg(QString::fromLatin1(option.name))
                    .arg(option.min)
                    .arg(option.max)
                    .arg(text);
        return false;
    }
    value = static_cast<unsigned long long>(*v);
    return true;
}

// Whether a file option's target can be written when the run ends.
bool targetUsable(const QString& option, const QString& path, QString& error)
{
    const std::string problem = wholeFileTargetProblem(path.toStdString());
    if (problem.empty())
        return true;
    error = option + QStringLiteral(": ") + QString::fromStdString(problem);
    return false;
}

// A file option's name, when given: a name that is not empty and a target
// that can be written, refused now rather than after a run that may take
// hours.
bool readFileOption(const QCommandLineParser& parser, const QString& name, std::optional<QString>& file, QString& error)
{
    if (!parser.isSet(name))
        return true;
    file = parser.value(name);
    if (file->isEmpty()) {
        error = QStringLiteral("--%1: expected a file name, got ''").arg(name);
        return false;
    }
    return targetUsable(QStringLiteral("--") + name, *file, error);
}

void defineOptions(QCommandLineParser& parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Air-defence battles in a window."));
    parser.addOptions({
        {QStringLiteral("scenario"),
         QStringLiteral("the positions and lives from a scenario file or a result document of zarnik-batch"),
         QStringLiteral("FILE")},
        {QStringLiteral("seed"), QStringLiteral("run seed, 0..4294967295 (default: the calendar second)"),
         QStringLiteral("S")},
        {QStringLiteral("first-battle"),
         QStringLiteral("index of the run's first battle (default 0), seeded as zarnik-batch seeds it"),
         QStringLiteral("K")},
        {QStringLiteral("battles"), QStringLiteral("number of battles in a run (\"Повторять\", default 10)"),
         QStringLiteral("N")},
        {QStringLiteral("run"), QStringLiteral("start a run at once")},
        {QStringLiteral("delay"), QStringLiteral("milliseconds per step, 1..200 (the speed trackbar, default 1)"),
         QStringLiteral("MS")},
        {QStringLiteral("save-log"), QStringLiteral("write the log as UTF-8 text to FILE when a run ends"),
         QStringLiteral("FILE")},
        {QStringLiteral("save-results"),
         QStringLiteral("write a PNG picture of the results window to FILE when a run ends"), QStringLiteral("FILE")},
        {QStringLiteral("quit"), QStringLiteral("end the program when a run ends")},
        {QStringLiteral("screenshot"),
         QStringLiteral("write a PNG of the window after --steps steps of a run, then end"), QStringLiteral("FILE")},
        {QStringLiteral("steps"), QStringLiteral("battle steps before the screenshot (default 300)"),
         QStringLiteral("N")},
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help")},
    });
}

}  // namespace

QString commandLineHelp()
{
    QCommandLineParser parser;
    defineOptions(parser);
    return parser.helpText();
}

bool parseCommandLine(const QStringList& arguments, CommandLine& out, QString& error)
{
    QCommandLineParser parser;
    defineOptions(parser);
    if (!parser.parse(QStringList{QStringLiteral("zarnik")} + arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'; see zarnik --help").arg(parser.positionalArguments().first());
        return false;
    }
    out.help = parser.isSet(QStringLiteral("help"));
    unsigned long long n = 0;
    if (parser.isSet(QStringLiteral("seed"))) {
        if (!readNumber(parser, kSeedOption, n, error))
            return false;
        out.seed = static_cast<std::uint32_t>(n);
    }
    if (parser.isSet(QStringLiteral("first-battle"))) {
        if (!readNumber(parser, kFirstBattleOption, n, error))
            return false;
        out.firstBattle = n;
    }
    if (parser.isSet(QStringLiteral("battles"))) {
        if (!readNumber(parser, kBattlesOption, n, error))
            return false;
        out.battles = static_cast<long long>(n);
    }
    if (parser.isSet(QStringLiteral("delay"))) {
        if (!readNumber(parser, kDelayOption, n, error))
            return false;
        out.delayMs = static_cast<int>(n);
    }
    if (!readFileOption(parser, QStringLiteral("save-log"), out.saveLogFile, error))
        return false;
    if (!readFileOption(parser, QStringLiteral("save-results"), out.saveResultsFile, error))
        return false;
    if (parser.isSet(QStringLiteral("scenario"))) {
        out.scenarioFile = parser.value(QStringLiteral("scenario"));
        if (out.scenarioFile->isEmpty()) {
            error = QStringLiteral("--scenario: expected a file name, got ''");
            return false;
        }
    }
    out.run = parser.isSet(QStringLiteral("run"));
    out.quit = parser.isSet(QStringLiteral("quit"));
    const bool stepsGiven = parser.isSet(QStringLiteral("steps"));
    if (stepsGiven) {
        if (!readNumber(parser, kStepsOption, n, error))
            return false;
        out.steps = static_cast<int>(n);
    }
    if (!readFileOption(parser, QStringLiteral("screenshot"), out.screenshotFile, error))
        return false;
    if (out.screenshotFile) {
        if (out.firstBattle || out.battles || out.delayMs || out.saveLogFile || out.saveResultsFile || out.scenarioFile || out.run ||
            out.quit) {
            error = QStringLiteral("--screenshot goes only with --steps and --seed");
            return false;
        }
    } else if (stepsGiven) {
        error = QStringLiteral("--steps goes with --screenshot FILE");
        return false;
    }
    return true;
}

bool installQtTranslations(QCoreApplication& app, const QString& directory)
{
    // qtbase holds every text of Qt Widgets that the window shows.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"), directory)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

CZarnikApp::CZarnikApp(int& argc, char** argv) : QApplication(argc, argv)
{
    installNativeEventFilter(this);
    // Qt ends the process with exit() when the X connection breaks; the
    // battle thread must not outlive the main dialog into the static
    // destructors.
    static bool haltRegistered = false;
    if (!haltRegistered) {
        std::atexit([] {
            if (g_mainDialog)
                g_mainDialog->abandonRun();
        });
        haltRegistered = true;
    }
    // Without the catalogue the program still runs, with English buttons.
    installQtTranslations(*this, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // QApplication takes the C library's locale from the environment; the log
    // lines are formatted with printf and must keep the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    setApplicationName(QStringLiteral("zarnik"));
    setApplicationVersion(QStringLiteral("1.0"));
    setWindowIcon(zarnikIcon());
    setDesktopFileName(QStringLiteral("zarnik"));
}

bool CZarnikApp::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!g_mainDialog || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    const WId window = g_mainDialog->internalWinId();
    // Qt destroys the dialog's window only after the dialog has ended; a
    // window destroyed while it runs was destroyed by someone else, and the
    // program ends as if it had been closed.
    if (window != 0 && destroyed->window == window) {
        CZarnikDlg* dialog = g_mainDialog;
        QTimer::singleShot(0, dialog, [dialog] {
            // A dialog or menu still open over it would keep its own event
            // loop, and with it the program, going: all of them close.
            QApplication::closeAllWindows();
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        });
    }
    return false;
}

int CZarnikApp::InitInstance(const CommandLine& commandLine)
{
    CZarnikDlg dialog;
    g_mainDialog = &dialog;
    if (commandLine.scenarioFile) {
        QString error;
        if (!dialog.openScenario(*commandLine.scenarioFile, error)) {
            std::fprintf(stderr, "zarnik: --scenario: %s\n", qPrintable(error));
            g_mainDialog = nullptr;
            return 2;
        }
    }
    if (commandLine.seed)
        dialog.setRunSeed(commandLine.seed);
    if (commandLine.firstBattle)
        dialog.setFirstBattle(*commandLine.firstBattle);
    if (commandLine.battles)
        dialog.setRepeatCount(*commandLine.battles);
    if (commandLine.delayMs)
        dialog.setStepDelay(*commandLine.delayMs);

    // Each run says on standard error how zarnik-batch plays it again.
    QObject::connect(&dialog, &CZarnikDlg::runStarted, &dialog, [&] {
        std::fprintf(stderr, "zarnik: run: zarnik-batch %s\n", qPrintable(dialog.lastRunBatchArguments().join(u' ')));
        std::fflush(stderr);
    });
    int status = 0;
    QObject::connect(&dialog, &CZarnikDlg::runFinished, &dialog, [&] {
        if (commandLine.saveLogFile) {
            QString error;
            if (!dialog.saveLog(*commandLine.saveLogFile, error)) {
                std::fprintf(stderr, "zarnik: --save-log: %s\n", qPrintable(error));
                status = 1;
            }
        }
        if (commandLine.saveResultsFile) {
            QString error;
            if (!dialog.saveResultsPicture(*commandLine.saveResultsFile, error)) {
                std::fprintf(stderr, "zarnik: --save-results: %s\n", qPrintable(error));
                status = 1;
            }
        }
        // Closed outside the delivery that reported the end.
        if (commandLine.quit)
            QTimer::singleShot(0, &dialog, [&] { dialog.done(QDialog::Accepted); });
    });
    if (commandLine.run)
        QTimer::singleShot(0, &dialog, [&] { dialog.OnStart(); });
    dialog.exec();
    g_mainDialog = nullptr;
    return status;
}

int CZarnikApp::RunScreenshot(const QString& file, int steps, std::optional<std::uint32_t> seed)
{
    CZarnikDlg dialog;
    g_mainDialog = &dialog;
    // The picture of the window as laid out, on any screen.
    dialog.resizeToLayout();
    dialog.setStepLimit(steps);
    dialog.setRunSeed(seed);

    int status = 0;
    // Grabbed while the map still shows the last step drawn; closed afterwards,
    // outside the delivery that reported the end.
    QObject::connect(&dialog, &CZarnikDlg::runFinished, &dialog, [&] {
        // Encoded first, then written as every file of the program is:
        // complete, or not at all.
        const QPixmap shot = dialog.grab();
        QByteArray png;
        QBuffer buffer(&png);
        std::string error = "cannot make the picture";
        bool written = buffer.open(QIODevice::WriteOnly) && shot.save(&buffer, "PNG");
        if (written) {
            try {
                writeWholeFile(file.toStdString(), png.toStdString(), InPlaceOpen::AtOnce);
            } catch (const WholeFileError& e) {
                error = e.what();
                written = false;
            }
        }
        if (!written) {
            std::fprintf(stderr, "zarnik: --screenshot: %s\n", error.c_str());
            status = 1;
        }
        QTimer::singleShot(0, &dialog, [&] { dialog.done(QDialog::Accepted); });
    });
    QTimer::singleShot(0, &dialog, [&] { dialog.OnStart(); });
    dialog.exec();
    g_mainDialog = nullptr;
    return status;
}
