// The program's command line: the window, or a screenshot of a run.

#include "ui/ZarnikApp.h"

#include <QTest>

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
        QTest::newRow("seed without screenshot") << QStringList{"--seed", "5"} << false << "" << 0 << -1ll;
        QTest::newRow("missing file") << QStringList{"--screenshot"} << false << "" << 0 << -1ll;
        QTest::newRow("empty file") << QStringList{"--screenshot", ""} << false << "" << 0 << -1ll;
        QTest::newRow("negative steps") << QStringList{"--screenshot", "a.png", "--steps", "-1"} << false << "" << 0
                                        << -1ll;
        QTest::newRow("steps not a number") << QStringList{"--screenshot", "a.png", "--steps", "ten"} << false << ""
                                            << 0 << -1ll;
        QTest::newRow("seed too large") << QStringList{"--screenshot", "a.png", "--seed", "4294967296"} << false << ""
                                        << 0 << -1ll;
        QTest::newRow("missing steps") << QStringList{"--screenshot", "a.png", "--steps"} << false << "" << 0 << -1ll;
        QTest::newRow("unknown") << QStringList{"--fast"} << false << "" << 0 << -1ll;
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
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
