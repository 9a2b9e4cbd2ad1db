// The program's command line: the window with its run options, or a
// screenshot of a run.

#include "ui/ZarnikApp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void readsTheScreenshotOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("steps");
        QTest::addColumn<qlonglong>("seed");  // -1: none
        QTest::newRow("nothing: the window") << QStringList{} << true << "" << 300 << -1ll;
        QTest::newRow("screenshot") << QStringList{"--screenshot", "a.png"} << true << "a.png" << 300 << -1ll;
        QTest::newRow("all three") << QStringList{"--screenshot", "b.png", "--steps", "12", "--seed", "4294967295"}
                                   << true << "b.png" << 12 << 4294967295ll;
        QTest::newRow("any order") << QStringList{"--seed", "0", "--steps", "0", "--screenshot", "c.png"} << true
                                   << "c.png" << 0 << 0ll;
        QTest::newRow("steps without screenshot") << QStringList{"--steps", "5"} << false << "" << 0 << -1ll;
        QTest::newRow("seed for the window") << QStringList{"--seed", "5"} << true << "" << 300 << 5ll;
        QTest::newRow("missing file") << QStringList{"--screenshot"} << false << "" << 0 << -1ll;
        QTest::newRow("empty file") << QStringList{"--screenshot", ""} << false << "" << 0 << -1ll;
        QTest::newRow("negative steps") << QStringList{"--screenshot", "a.png", "--steps", "-1"} << false << "" << 0
                                        << -1ll;
        QTest::newRow("steps not a number") << QStringList{"--screenshot", "a.png", "--steps", "ten"} << false << ""
                                            << 0 << -1ll;
        QTest::newRow("seed too large") << QStringList{"--screenshot", "a.png", "--seed", "4294967296"} << false << ""
                                        << 0 << -1ll;
        QTest::newRow("missing steps") << QStringList{"--screenshot", "a.png", "--steps"} << false << "" << 0 << -1ll;
        QTest::newRow("screenshot with a run") << QStringList{"--screenshot", "a.png", "--run"} << false << "" << 0
                                               << -1ll;
        QTest::newRow("unknown") << QStringList{"--fast"} << false << "" << 0 << -1ll;
        QTest::newRow("stray argument") << QStringList{"file.txt"} << false << "" << 0 << -1ll;
    }

    void readsTheScreenshotOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(QString, file);
        QFETCH(int, steps);
        QFETCH(qlonglong, seed);
        CommandLine line;
        QString error;
        QCOMPARE(parseCommandLine(arguments, line, error), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            QVERIFY(!error.contains(u'\n'));
            return;
        }
        QCOMPARE(line.screenshotFile.value_or(QString()), file);
        QCOMPARE(line.steps, steps);
        QCOMPARE(line.seed ? static_cast<qlonglong>(*line.seed) : -1ll, seed);
    }

    void readsTheRunOptions()
    {
        CommandLine line;
        QString error;
        QVERIFY(parseCommandLine({"--seed", "12", "--first-battle", "1000000000000", "--battles", "3", "--run",
                                  "--delay", "200", "--save-log", "out.log", "--quit"},
                                 line, error));
        QCOMPARE(line.seed, std::optional<std::uint32_t>(12u));
        QCOMPARE(line.firstBattle, std::optional<std::uint64_t>(1000000000000ull));
        QCOMPARE(line.battles, std::optional<long long>(3));
        QCOMPARE(line.delayMs, std::optional<int>(200));
        QCOMPARE(line.saveLogFile, std::optional<QString>(QStringLiteral("out.log")));
        QVERIFY(line.run);
        QVERIFY(line.quit);
        QVERIFY(!line.screenshotFile);

        CommandLine none;
        QVERIFY(parseCommandLine({}, none, error));
        QVERIFY(!none.seed && !none.firstBattle && !none.battles && !none.delayMs && !none.saveLogFile);
        QVERIFY(!none.run && !none.quit && !none.help);
    }

    // Numbers are decimal digits within the option's range; anything else
    // is refused with a message naming the option, the range and the value.
    void numbersAreDecimalWithinTheirRange_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");  // empty: accepted
        const QString battles = QStringLiteral("--battles: expected a whole number from 0 to 1000000000, got '%1'");
        QTest::newRow("battles 0") << "--battles" << "0" << "";
        QTest::newRow("battles largest") << "--battles" << "1000000000" << "";
        QTest::newRow("battles leading zero") << "--battles" << "010" << "";
        QTest::newRow("battles too many") << "--battles" << "1000000001" << battles.arg("1000000001");
        QTest::newRow("battles words") << "--battles" << "abc" << battles.arg("abc");
        QTest::newRow("battles hex") << "--battles" << "0x10" << battles.arg("0x10");
        QTest::newRow("battles space") << "--battles" << " 5" << battles.arg(" 5");
        QTest::newRow("battles empty") << "--battles" << "" << battles.arg("");
        // As zarnik-batch's --battles reads it.
        QTest::newRow("battles plus") << "--battles" << "+5" << "";
        QTest::newRow("battles negative") << "--battles" << "-1" << battles.arg("-1");
        QTest::newRow("battles huge") << "--battles" << "99999999999999999999999" << battles.arg("99999999999999999999999");
        const QString delay = QStringLiteral("--delay: expected a whole number from 1 to 200, got '%1'");
        QTest::newRow("delay 1") << "--delay" << "1" << "";
        QTest::newRow("delay 0") << "--delay" << "0" << delay.arg("0");
        QTest::newRow("delay 201") << "--delay" << "201" << delay.arg("201");
        QTest::newRow("delay fraction") << "--delay" << "1.5" << delay.arg("1.5");
        const QString first = QStringLiteral("--first-battle: expected a whole number from 0 to 1000000000000000000, got '%1'");
        QTest::newRow("first largest") << "--first-battle" << "1000000000000000000" << "";
        QTest::newRow("first too large") << "--first-battle" << "1000000000000000001" << first.arg("1000000000000000001");
        QTest::newRow("seed exponent") << "--seed" << "1e3"
                                       << "--seed: expected a whole number from 0 to 4294967295, got '1e3'";
        QTest::newRow("empty log name") << "--save-log" << "" << "--save-log: expected a file name, got ''";
    }

    void numbersAreDecimalWithinTheirRange()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(QString, error);
        CommandLine line;
        QString message;
        QCOMPARE(parseCommandLine({option, value}, line, message), error.isEmpty());
        QCOMPARE(message, error);
        if (option == u"--battles" && error.isEmpty())
            QCOMPARE(static_cast<long long>(*line.battles), value.toLongLong());
    }

    // File targets are judged when the options are read, before any battle:
    // a directory or a missing folder is wrong input; a new name in an
    // existing folder, or a FIFO, is fine.
    void fileTargetsAreCheckedWhenRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString missing = dir.filePath(QStringLiteral("missing/out.log"));
        const struct {
            const char* option;
            QString path;
            QString error;  // empty: accepted
        } cases[] = {
            {"--save-log", folder, "--save-log: " + folder + ": cannot be written: Is a directory"},
            {"--save-results", folder, "--save-results: " + folder + ": cannot be written: Is a directory"},
            {"--save-log", missing, "--save-log: " + missing + ": cannot be written: No such file or directory"},
            {"--save-results", missing, "--save-results: " + missing + ": cannot be written: No such file or directory"},
            {"--save-log", dir.filePath(QStringLiteral("new.log")), ""},
            {"--save-results", fifo, ""},
            {"--screenshot", folder, "--screenshot: " + folder + ": cannot be written: Is a directory"},
            {"--screenshot", missing, "--screenshot: " + missing + ": cannot be written: No such file or directory"},
            {"--screenshot", dir.filePath(QStringLiteral("new.log")), ""},
        };
        for (const auto& c : cases) {
            CommandLine line;
            QString message;
            QCOMPARE(parseCommandLine({QString::fromLatin1(c.option), c.path}, line, message), c.error.isEmpty());
            QCOMPARE(message, c.error);
        }
        // Nothing was created by looking.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("new.log"))));
    }

    void helpNamesEveryOption()
    {
        CommandLine line;
        QString error;
        QVERIFY(parseCommandLine({"--help"}, line, error));
        QVERIFY(line.help);
        const QString help = commandLineHelp();
        for (const char* option : {"--scenario", "--seed", "--first-battle", "--battles", "--run", "--delay", "--save-log", "--quit",
                                   "--screenshot", "--steps"})
            QVERIFY2(help.contains(QString::fromLatin1(option)), option);
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
