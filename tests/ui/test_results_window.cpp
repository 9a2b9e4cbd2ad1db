// The results window: the histogram of durations, the summary of a run,
// and what the charts and the table show of a known run.

#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/RecordingHost.h"
#include "ui/ResultsWindow.h"
#include "ui/RunResults.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QTableWidget>
#include <QTest>

#include <clocale>

namespace {

// A run of four battles of the default scenario, played here.
RunResult knownRun()
{
    RecordingHost host;
    RunSettings settings;
    settings.runSeed = 3;
    settings.firstBattle = 10;
    settings.battles = 4;
    return playRun(Scenario{}, settings, host);
}

// The four counts of the statistics block's last line, "РЛС: a, Объекта: b,
// Защиты: c, Нападения: d", as the battle core counted the end reasons.
std::array<long long, 4> endCountsOfTheLog(const std::vector<std::string>& lines)
{
    std::array<long long, 4> counts{-1, -1, -1, -1};
    if (lines.empty())
        return counts;
    const QString last = QString::fromStdString(lines.back());
    const char* words[] = {"РЛС: ", "Объекта: ", "Защиты: ", "Нападения: "};
    for (std::size_t i = 0; i < 4; ++i) {
        const QString word = QString::fromUtf8(words[i]);
        const qsizetype at = last.indexOf(word);
        if (at >= 0)
            counts[i] = last.mid(at + word.size()).section(u',', 0, 0).toLongLong();
    }
    return counts;
}

QList<qreal> barValues(QChart* chart)
{
    const auto series = chart->series();
    if (series.size() != 1)
        return {};
    const auto* bars = qobject_cast<QBarSeries*>(series.front());
    if (!bars || bars->barSets().size() != 1)
        return {};
    QList<qreal> values;
    const QBarSet* set = bars->barSets().front();
    for (int i = 0; i < set->count(); ++i)
        values.append(set->at(i));
    return values;
}

QStringList categories(QChart* chart)
{
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal))
        if (auto* c = qobject_cast<QBarCategoryAxis*>(axis))
            return c->categories();
    return {};
}

}  // namespace

class TestResultsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void histogramPutsEachDurationInItsBar_data()
    {
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<QList<double>>("lows");
        QTest::addColumn<QList<long long>>("counts");
        QTest::newRow("none") << QList<double>{} << QList<double>{} << QList<long long>{};
        QTest::newRow("one") << QList<double>{40} << QList<double>{40} << QList<long long>{1};
        QTest::newRow("all equal") << QList<double>{8, 8, 8} << QList<double>{8} << QList<long long>{3};
        // Two bars of width 15: [10, 25) and [25, 40], the longest in the last.
        QTest::newRow("four") << QList<double>{40, 10, 25, 24} << QList<double>{10, 25} << QList<long long>{2, 2};
        // Three bars of width 2 over [0, 6]: 2 falls on a boundary.
        QTest::newRow("boundary") << QList<double>{0, 2, 2, 3.9, 4, 6, 6, 6, 1}
                                  << QList<double>{0, 2, 4} << QList<long long>{2, 3, 4};
    }

    void histogramPutsEachDurationInItsBar()
    {
        QFETCH(QList<double>, durations);
        QFETCH(QList<double>, lows);
        QFETCH(QList<long long>, counts);
        const std::vector<DurationBin> bins = durationHistogram({durations.begin(), durations.end()});
        QCOMPARE(bins.size(), static_cast<std::size_t>(lows.size()));
        for (std::size_t i = 0; i < bins.size(); ++i) {
            QCOMPARE(bins[i].low, lows[static_cast<int>(i)]);
            QCOMPARE(bins[i].count, counts[static_cast<int>(i)]);
        }
    }

    void histogramHasAboutTheRootOfTheCountOfBarsAtMostTwenty()
    {
        for (int n : {2, 10, 100, 401, 5000}) {
            std::vector<double> d;
            for (int i = 0; i < n; ++i)
                d.push_back(2.0 * ((i * 7919) % 1000));
            const std::vector<DurationBin> bins = durationHistogram(d);
            long long total = 0;
            for (const DurationBin& b : bins)
                total += b.count;
            QCOMPARE(total, static_cast<long long>(n));
            const auto expected = std::min<std::size_t>(20, static_cast<std::size_t>(std::ceil(std::sqrt(n))));
            QCOMPARE(bins.size(), expected);
            QCOMPARE(bins.front().low, *std::min_element(d.begin(), d.end()));
            QCOMPARE(bins.back().high, *std::max_element(d.begin(), d.end()));
        }
    }

    // The summary of a run holds each completed battle, by its index.
    void summaryOfAKnownRun()
    {
        const RunResult run = knownRun();
        QCOMPARE(run.records.size(), std::size_t(4));
        const RunResults r = summariseRun(run);
        QCOMPARE(r.runSeed, 3u);
        QCOMPARE(r.firstBattle, std::uint64_t(10));
        QCOMPARE(r.battles, 4ll);
        QCOMPARE(r.indices, (std::vector<std::uint64_t>{10, 11, 12, 13}));
        std::array<long long, 4> reasons{};
        for (std::size_t k = 0; k < 4; ++k) {
            const BattleRecord& b = run.records[k];
            QCOMPARE(b.seed, battleSeed(3, 10 + k));
            QCOMPARE(r.raidPlanesDowned[k], b.counters.raidPlanesDowned);
            QCOMPARE(r.defencePlanesDowned[k], b.counters.defencePlanesDowned);
            QVERIFY(b.reason != EndReason::None);
            ++reasons[static_cast<std::size_t>(b.reason) - 1];
        }
        QCOMPARE(r.endReasons, reasons);
        QCOMPARE(r.tally.battles(), std::uint64_t(4));
        QCOMPARE(r.tally.counters().raidPlanesDowned,
                 r.raidPlanesDowned[0] + r.raidPlanesDowned[1] + r.raidPlanesDowned[2] + r.raidPlanesDowned[3]);
    }

    // The window shows the known run: the reasons and the histogram as bars,
    // the losses per battle as two lines, the quantities with intervals.
    void windowShowsTheKnownRun()
    {
        const RunResults r = summariseRun(knownRun());
        ResultsWindow window;
        window.showResults(r);

        QCOMPARE(window.runLabel()->text(), QStringLiteral("Сид 3, бои № 10–13 (4)"));
        QCOMPARE(categories(window.reasonsChart()),
                 (QStringList{QStringLiteral("РЛС"), QStringLiteral("Объект"), QStringLiteral("Защита"),
                              QStringLiteral("Нападение")}));
        QCOMPARE(barValues(window.reasonsChart()),
                 (QList<qreal>{qreal(r.endReasons[0]), qreal(r.endReasons[1]), qreal(r.endReasons[2]),
                               qreal(r.endReasons[3])}));

        QList<qreal> counts;
        QStringList bins;
        for (const DurationBin& b : r.durations) {
            counts.append(qreal(b.count));
            // In whole minutes.
            bins.append(QStringLiteral("%1–%2").arg(b.low / 60, 0, 'f', 0).arg(b.high / 60, 0, 'f', 0));
        }
        QCOMPARE(r.durations.size(), std::size_t(2));
        QCOMPARE(barValues(window.durationChart()), counts);
        QCOMPARE(categories(window.durationChart()), bins);

        const auto lines = window.downedChart()->series();
        QCOMPARE(lines.size(), 2);
        const auto* raid = qobject_cast<QLineSeries*>(lines[0]);
        const auto* defence = qobject_cast<QLineSeries*>(lines[1]);
        QVERIFY(raid && defence);
        QCOMPARE(raid->name(), QStringLiteral("нападения"));
        QCOMPARE(defence->name(), QStringLiteral("обороны"));
        QCOMPARE(raid->count(), 4);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(raid->at(k), QPointF(10 + k, qreal(r.raidPlanesDowned[static_cast<std::size_t>(k)])));
            QCOMPARE(defence->at(k), QPointF(10 + k, qreal(r.defencePlanesDowned[static_cast<std::size_t>(k)])));
        }

        QTableWidget* table = window.summaryTable();
        QCOMPARE(table->rowCount(), static_cast<int>(kQuantities.size()));
        for (std::size_t i = 0; i < kQuantities.size(); ++i) {
            const Quantity q = kQuantities[i];
            const int row = static_cast<int>(i);
            const Estimate e = *r.tally.estimate(q);
            QVERIFY(e.ci);
            const int decimals = q == Quantity::MeanDuration ? 1 : 3;
            QCOMPARE(table->item(row, 0)->text(), quantityCaption(q));
            QCOMPARE(table->item(row, 1)->text(), QString::number(e.value, 'f', decimals));
            QCOMPARE(table->item(row, 2)->text(), QStringLiteral("%1 … %2")
                                                      .arg(QString::number(e.ci->low, 'f', decimals),
                                                           QString::number(e.ci->high, 'f', decimals)));
            QCOMPARE(table->item(row, 3)->text(), QString::fromLatin1(quantityMethod(q)));
        }
        // The share of the raid's loss is the count over the battles.
        QCOMPARE(table->item(3, 1)->text(), QString::number(double(r.endReasons[3]) / 4, 'f', 3));
    }

    // A run with battles of every end reason: each bar counts its own
    // reason, as the statistics block of the battles' logs counts them.
    // Runs of one kind of end each, their records joined as one run.
    void endReasonBarsCountEveryReasonApart()
    {
        struct Part {
            std::array<int, 5> lives;  // object, radar, ZRK-M, ZRK-S, airfield
            long long battles;
        };
        // A destroyed radar, a destroyed object and a spent defence end a
        // battle before its first step; strong sites outlast the raid.
        const Part parts[] = {{{500, 0, 600, 500, 200}, 1},
                              {{0, 200, 600, 500, 200}, 2},
                              {{500, 200, 0, 0, 0}, 3},
                              {{500, 200, 1000, 1000, 200}, 4}};
        RunResult run;
        run.runSeed = 1;
        std::array<long long, 4> fromLogs{};
        for (const Part& part : parts) {
            Scenario scenario;
            scenario.lives = part.lives;
            RecordingHost host;
            RunSettings settings;
            settings.runSeed = 1;
            settings.firstBattle = run.records.size();
            settings.battles = part.battles;
            const RunResult played = playRun(scenario, settings, host);
            QCOMPARE(played.records.size(), static_cast<std::size_t>(part.battles));
            run.records.insert(run.records.end(), played.records.begin(), played.records.end());
            const std::array<long long, 4> counts = endCountsOfTheLog(host.lines);
            for (std::size_t i = 0; i < 4; ++i)
                fromLogs[i] += counts[i];
        }
        // Every reason is there, each in a different number of battles.
        QCOMPARE(fromLogs, (std::array<long long, 4>{1, 2, 3, 4}));

        const RunResults r = summariseRun(run);
        QCOMPARE(r.endReasons, fromLogs);
        ResultsWindow window;
        window.showResults(r);
        QCOMPARE(barValues(window.reasonsChart()), (QList<qreal>{1, 2, 3, 4}));
        // The shares in the table are the same counts over the ten battles.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(window.summaryTable()->item(row, 1)->text(), QString::number((row + 1) / 10.0, 'f', 3));
    }

    // A stopped run with no battle completed shows empty charts and no
    // estimates, and says so.
    void windowShowsARunWithoutBattles()
    {
        RunResult run;
        run.runSeed = 9;
        run.stopped = true;
        ResultsWindow window;
        window.showResults(summariseRun(run));
        QCOMPARE(window.runLabel()->text(), QStringLiteral("Сид 9, ни одного завершённого боя, серия остановлена"));
        QCOMPARE(barValues(window.reasonsChart()), (QList<qreal>{0, 0, 0, 0}));
        QCOMPARE(barValues(window.durationChart()), QList<qreal>{});
        QCOMPARE(window.summaryTable()->item(0, 1)->text(), QStringLiteral("—"));
        QCOMPARE(window.summaryTable()->item(4, 2)->text(), QStringLiteral("—"));

        // One battle is named alone; a duration needs two for its interval.
        run.stopped = false;
        run.firstBattle = 7;
        run.records.resize(1);
        run.records[0].reason = EndReason::ObjectLoss;
        run.records[0].counters.totalBattleTime = 600;
        run.records[0].counters.endsByObjectLoss = 1;
        window.showResults(summariseRun(run));
        QCOMPARE(window.runLabel()->text(), QStringLiteral("Сид 9, бой № 7"));
        QCOMPARE(barValues(window.reasonsChart()), (QList<qreal>{0, 1, 0, 0}));
        QCOMPARE(barValues(window.durationChart()), QList<qreal>{1});
        QCOMPARE(window.summaryTable()->item(1, 1)->text(), QStringLiteral("1.000"));
        QCOMPARE(window.summaryTable()->item(4, 1)->text(), QStringLiteral("600.0"));
        QCOMPARE(window.summaryTable()->item(4, 2)->text(), QStringLiteral("—"));
    }
};

QTEST_MAIN(TestResultsWindow)
#include "test_results_window.moc"
