// The window's run on the calling thread: battles seeded from any first
// index, the statistics after a complete run, and after a stop the
// statistics of the battles completed before it.

#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "model/World.h"
#include "support/RecordingHost.h"
#include "ui/DialogRun.h"

#include <QTest>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// One battle of the default scenario on its own: its lines and record.
struct Played {
    Lines lines;
    BattleRecord record;
    int steps = 0;
};

Played playAlone(std::uint32_t seed)
{
    g_initialLives = {500, 200, 600, 500, 200};
    RecordingHost host;
    zeroRunCounters();
    Played p;
    p.record = runBattle(&host, seed);
    p.lines = host.lines;
    p.steps = host.steps;
    return p;
}

Lines concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

class TestDialogRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void init()
    {
        resetScenarioDefaults();
        g_stepDelayMs = 0;
    }

    // Complete runs write what the core's own run writes for the same seed,
    // line for line.
    void completeRunWritesWhatTheCoreRunWrites()
    {
        const std::uint32_t runSeed = 31;
        g_initialLives = {500, 200, 600, 500, 200};
        g_repeatCount = 2;
        RecordingHost core;
        QCOMPARE(battleThreadProc(&core, runSeed), 0u);

        g_initialLives = {500, 200, 600, 500, 200};
        RecordingHost window;
        const DialogRunResult result = playDialogRun(window, runSeed, 0, 2);
        QCOMPARE(result.completed, 2ll);
        QVERIFY(!result.stopped);
        QVERIFY(window.lines == core.lines);
        QVERIFY(g_initialLives.empty());
    }

    // Battle k of a run from a first index K is battle K + k of the seed.
    void laterFirstBattleSeedsEachBattleByItsIndex()
    {
        const std::uint32_t runSeed = 8;
        const Played fifth = playAlone(battleSeed(runSeed, 5));
        const Played sixth = playAlone(battleSeed(runSeed, 6));
        RunCounters both = fifth.record.counters;
        both += sixth.record.counters;

        g_initialLives = {500, 200, 600, 500, 200};
        RecordingHost window;
        const DialogRunResult result = playDialogRun(window, runSeed, 5, 2);
        QCOMPARE(result.completed, 2ll);
        QVERIFY(window.lines == concat(concat(fifth.lines, sixth.lines), statisticsLines(both, 2)));
    }

    // A stop in the middle of the second battle: its lines so far stay, and
    // the statistics are those of the first battle alone, not counting what
    // the second had already downed or dropped.
    void stopCountsOnlyTheCompletedBattles()
    {
        const std::uint32_t runSeed = 12;
        const Played first = playAlone(battleSeed(runSeed, 0));
        const Played second = playAlone(battleSeed(runSeed, 1));
        // Far enough into the second battle that something was counted.
        const int stopStep = first.steps + second.steps * 3 / 4;
        QVERIFY(second.steps > 10);

        g_initialLives = {500, 200, 600, 500, 200};
        RecordingHost window;
        window.stopAfterSteps = stopStep;
        const DialogRunResult result = playDialogRun(window, runSeed, 0, 3);
        // The stopped battle had counted losses of its own by then.
        const RunCounters counted = currentRunCounters();
        QVERIFY(counted.raidPlanesDowned + counted.defencePlanesDowned + counted.bombDropsOnObject
                > first.record.counters.raidPlanesDowned + first.record.counters.defencePlanesDowned
                      + first.record.counters.bombDropsOnObject);
        QCOMPARE(result.completed, 1ll);
        QVERIFY(result.stopped);
        const Lines statistics = statisticsLines(first.record.counters, 1);
        QVERIFY(window.lines.size() > first.lines.size() + statistics.size());
        QVERIFY(Lines(window.lines.begin(), window.lines.begin() + static_cast<long>(first.lines.size())) == first.lines);
        QVERIFY(Lines(window.lines.end() - static_cast<long>(statistics.size()), window.lines.end()) == statistics);
        // The second battle's lines up to the stop, and no end of it.
        const Lines middle(window.lines.begin() + static_cast<long>(first.lines.size()),
                           window.lines.end() - static_cast<long>(statistics.size()));
        QVERIFY(!middle.empty());
        QVERIFY(Lines(second.lines.begin(), second.lines.begin() + static_cast<long>(middle.size())) == middle);
        QVERIFY(middle.back() != "Бой завершён.");
    }

    void stopBeforeTheFirstBattleWritesEmptyStatistics()
    {
        RecordingHost window;
        window.stopAfterSteps = 0;
        g_initialLives = {500, 200, 600, 500, 200};
        const DialogRunResult result = playDialogRun(window, 1, 0, 4);
        QCOMPARE(result.completed, 0ll);
        QVERIFY(result.stopped);
        QVERIFY(window.lines == statisticsLines(RunCounters(), 0));

        // Cut for a screenshot, the run ends with its last line.
        RecordingHost cut;
        cut.stopAfterSteps = 3;
        g_initialLives = {500, 200, 600, 500, 200};
        const DialogRunResult shot = playDialogRun(cut, 1, 0, 4, false);
        QVERIFY(shot.stopped);
        QVERIFY(std::find(cut.lines.begin(), cut.lines.end(), "STATISTICS:") == cut.lines.end());
    }
};

QTEST_APPLESS_MAIN(TestDialogRun)
#include "test_dialog_run.moc"
