#include "ui/ZarnikApp.h"

#include "ui/ZarnikDlg.h"
#include "ui/ZarnikIcon.h"

#include <QPixmap>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

bool parseNumber(const QString& text, unsigned long long limit, unsigned long long& value)
{
    bool ok = false;
    const unsigned long long v = text.toULongLong(&ok, 10);
    if (!ok || v > limit || text.startsWith(u'+') || text.startsWith(u' '))
        return false;
    value = v;
    return true;
}

}  // namespace

bool parseCommandLine(const QStringList& arguments, CommandLine& out, QString& error)
{
    bool stepsGiven = false;
    bool seedGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString& v) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            v = arguments[++i];
            return true;
        };
        QString v;
        if (a == u"--screenshot") {
            if (!value(v))
                return false;
            if (v.isEmpty()) {
                error = QStringLiteral("--screenshot needs a file name");
                return false;
            }
            out.screenshotFile = v;
        } else if (a == u"--steps") {
            if (!value(v))
                return false;
            unsigned long long n = 0;
            if (!parseNumber(v, 2147483647ull, n)) {
                error = QStringLiteral("--steps takes a whole number from 0 to 2147483647, not \"%1\"").arg(v);
                return false;
            }
            out.steps = static_cast<int>(n);
            stepsGiven = true;
        } else if (a == u"--seed") {
            if (!value(v))
                return false;
            unsigned long long n = 0;
            if (!parseNumber(v, 4294967295ull, n)) {
                error = QStringLiteral("--seed takes a whole number from 0 to 4294967295, not \"%1\"").arg(v);
                return false;
            }
            out.seed = static_cast<std::uint32_t>(n);
            seedGiven = true;
        } else {
            error = QStringLiteral("unknown argument \"%1\"; usage: zarnik [--screenshot FILE [--steps N] [--seed S]]").arg(a);
            return false;
        }
    }
    if ((stepsGiven || seedGiven) && !out.screenshotFile) {
        error = QStringLiteral("--steps and --seed go with --screenshot FILE");
        return false;
    }
    return true;
}

CZarnikApp::CZarnikApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // QApplication takes the C library's locale from the environment; the log
    // lines are formatted with printf and must keep the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    setApplicationName(QStringLiteral("zarnik"));
    setApplicationVersion(QStringLiteral("1.0"));
    setWindowIcon(zarnikIcon());
}

int CZarnikApp::InitInstance()
{
    CZarnikDlg dialog;
    g_mainDialog = &dialog;
    dialog.exec();
    g_mainDialog = nullptr;
    return 0;
}

int CZarnikApp::RunScreenshot(const QString& file, int steps, std::optional<std::uint32_t> seed)
{
    CZarnikDlg dialog;
    g_mainDialog = &dialog;
    dialog.setStepLimit(steps);
    dialog.setRunSeed(seed);

    int status = 0;
    // Grabbed while the map still shows the last step drawn; closed afterwards,
    // outside the delivery that reported the end.
    QObject::connect(&dialog, &CZarnikDlg::runFinished, &dialog, [&] {
        const QPixmap shot = dialog.grab();
        if (!shot.save(file, "PNG")) {
            std::fprintf(stderr, "zarnik: cannot write the screenshot to %s\n", qPrintable(file));
            status = 1;
        }
        QTimer::singleShot(0, &dialog, [&] { dialog.done(QDialog::Accepted); });
    });
    QTimer::singleShot(0, &dialog, [&] { dialog.OnStart(); });
    dialog.exec();
    g_mainDialog = nullptr;
    return status;
}
