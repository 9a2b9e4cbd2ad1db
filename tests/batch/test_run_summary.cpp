/*
 * Checks the statistics of a run's report and the text of its progress line. The interval
 * functions and the running moments are first held against known quantiles and directly computed
 * values. Battle records are then added to a RunSummary, and its JSON is compared with hand-worked
 * sums and with the interval functions called on the same numbers. A change to an interval formula
 * can therefore show up both in its own test and in those of the summary.
 */
#include "experiments/Confidence.h"
#include "batch/ProgressLine.h"
#include "batch/RunSummary.h"

#include "support/BattleRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(StudentT95, MatchesTheTabulatedQuantiles)
{
    struct Case {
        // Degrees of freedom, one less than the number of values behind a mean: the 9 below
        // belongs to a sample of 10.
        std::uint64_t degrees;
        double t;
    };
    // Two-sided 95% quantiles to eight digits.
    for (const Case c : {Case{1, 12.706205}, Case{2, 4.3026527}, Case{3, 3.1824463}, Case{9, 2.2621572},
                         Case{29, 2.0452296}, Case{100, 1.9839715}, Case{100000, 1.9599877}})
        EXPECT_NEAR(studentT95(c.degrees), c.t, 2e-6) << c.degrees << " degrees";
}

TEST(MeanInterval95, IsSymmetricAroundTheMeanWithTheTQuantile)
{
    // n = 10, s = 3: half width 2.2621572 * 3 / sqrt(10).
    const Interval ci = meanInterval95(5.0, 3.0, 10);
    // In numbers 2.2621572 * 3 / 3.1622777 = 2.14607, so the interval runs from about 2.854 to
    // 7.146. The quantile is the one for 10 - 1 = 9 degrees.
    EXPECT_NEAR(ci.high - 5.0, 2.2621572 * 3.0 / std::sqrt(10.0), 1e-6);
    EXPECT_DOUBLE_EQ(5.0 - ci.low, ci.high - 5.0);
    // Without spread the interval shrinks to the mean itself, exactly and not only nearly.
    const Interval none = meanInterval95(7.0, 0.0, 4);
    EXPECT_EQ(none.low, 7.0);
    EXPECT_EQ(none.high, 7.0);
}

TEST(ShareInterval95, IsTheWilsonScoreIntervalInsideZeroAndOne)
{
    struct Case {
        std::uint64_t count, n;
        double low, high;
    };
    // With z = 1.96, 0 of 10 gives an upper end of z^2 / (10 + z^2) = 3.8415 / 13.8415 = 0.27753.
    // 10 of 10 is its mirror image, 1 - 0.27753 = 0.72247.
    for (const Case c : {Case{0, 10, 0.0, 0.2775328}, Case{10, 10, 0.7224672, 1.0}, Case{5, 10, 0.23659309, 0.76340691},
                         Case{3, 3, 0.43850297, 1.0}, Case{1, 1000, 0.00017655, 0.00564256}}) {
        const Interval ci = shareInterval95(c.count, c.n);
        EXPECT_NEAR(ci.low, c.low, 1e-7) << c.count << "/" << c.n;
        EXPECT_NEAR(ci.high, c.high, 1e-7) << c.count << "/" << c.n;
        const double p = static_cast<double>(c.count) / static_cast<double>(c.n);
        // These four checks have no tolerance. For 0 of 10 they force the lower end to be exactly
        // 0, and for 10 of 10 the upper end to be exactly 1, so rounding must not carry an end
        // past the share or out of the range.
        EXPECT_LE(ci.low, p);
        EXPECT_GE(ci.high, p);
        EXPECT_GE(ci.low, 0.0);
        EXPECT_LE(ci.high, 1.0);
    }
}

TEST(RunningMoments, GivesTheTwoPassStandardDeviationWithoutCancellation)
{
    // A large common offset ruins the naive sum-of-squares formula; the
    // running method keeps the spread of the small part.
    for (const double offset : {0.0, 1e9}) {
        // The sum is 53 and the squared deviations add up to about 177.71; divided by 7 - 1 that
        // gives a standard deviation of about 5.442. Near 1e18, the square of the offset, doubles
        // lie 128 apart, which would drown such a spread.
        const std::vector<double> values{4, 7, 13, 16, 2, 2, 9};
        RunningMoments m;
        double sum = 0;
        for (double v : values) {
            m.add(offset + v);
            // The expected value is computed without the offset, so it does not suffer from the
            // rounding under test.
            sum += v;
        }
        const double mean = sum / static_cast<double>(values.size());
        double squares = 0;
        for (double v : values)
            squares += (v - mean) * (v - mean);
        const double expected = std::sqrt(squares / static_cast<double>(values.size() - 1));
        EXPECT_EQ(m.count(), values.size());
        EXPECT_NEAR(m.standardDeviation(), expected, 1e-6 * expected) << "offset " << offset;
    }
    RunningMoments one;
    // One value leaves n - 1 = 0 to divide by; the result is defined as 0 instead of NaN.
    one.add(3.0);
    EXPECT_EQ(one.standardDeviation(), 0.0);
}

namespace {

BattleRecord record(EndReason reason, int bombs, int raid, int defence, double time)
{
    return completedBattle(reason, bombs, raid, defence, time);
}

}  // namespace

TEST(RunSummary, StatisticsAndAveragesAgreeWithTheSummedCounters)
{
    const std::vector<BattleRecord> records{
        record(EndReason::RaidLoss, 1, 40, 3, 6000),
        record(EndReason::ObjectLoss, 4, 12, 7, 2346),
        record(EndReason::RaidLoss, 0, 45, 1, 4000),
    };
    RunSummary summary;
    // Adds up the same counters outside the summary, as a second way to the statistics lines.
    RunCounters sum;
    for (const BattleRecord& r : records) {
        summary.add(r);
        sum += r.counters;
    }
    EXPECT_EQ(summary.battles(), 3u);
    EXPECT_EQ(summary.statisticsLines(), statisticsLines(sum, 3));

    const auto averages = summary.averagesJson();
    // 40 + 12 + 45 = 97 aircraft over three battles; the durations on the next line add up to
    // 12346 s.
    EXPECT_DOUBLE_EQ(averages["raid_planes_downed"]["mean"].get<double>(), 97.0 / 3.0);
    EXPECT_DOUBLE_EQ(averages["duration_s"]["mean"].get<double>(), 12346.0 / 3.0);
    // Bombs 1, 4, 0: mean 5/3, sample variance 13/3.
    EXPECT_NEAR(averages["bombs_on_object"]["stddev"].get<double>(), std::sqrt(13.0 / 3.0), 1e-12);
    // Counts: the Poisson interval widened by the dispersion 13/3 / (5/3),
    // reaching up to Hall's skewed t of 1, 4, 0 where that is higher (its
    // skewness 0.5280 > 0 keeps the Poisson lower bound); durations: Hall's
    // skewed t.
    const auto ci = averages["bombs_on_object"]["ci95"];
    // The dispersion is 13/5 = 2.6. Dividing both the total of 5 and the 3 battles by it keeps the
    // mean at 5/3 but counts less evidence, which widens the interval.
    const Interval counts = poissonMeanInterval95(5.0 / 2.6, 3.0 / 2.6);
    const Interval skewed = skewedMeanInterval95(5.0 / 3.0, std::sqrt(13.0 / 3.0), 0.52800498, 3);
    EXPECT_NEAR(ci[0].get<double>(), counts.low, 1e-9);
    EXPECT_NEAR(ci[1].get<double>(), std::fmax(counts.high, skewed.high), 1e-3);
    EXPECT_EQ(averages["bombs_on_object"]["method"], "poisson-dispersion-hall");
    const auto time = averages["duration_s"]["ci95"];
    // The summary's own spread and skewness of the durations are not read from the JSON, so they
    // are built again from the same three values.
    RunningMoments times;
    for (const double t : {6000.0, 2346.0, 4000.0})
        times.add(t);
    const Interval hall = skewedMeanInterval95(12346.0 / 3.0, times.standardDeviation(), times.skewness(), 3);
    // A duration cannot be negative, so a lower end below 0 is cut off there.
    EXPECT_NEAR(time[0].get<double>(), std::fmax(0.0, hall.low), 1e-6);
    EXPECT_NEAR(time[1].get<double>(), hall.high, 1e-6);
    EXPECT_EQ(averages["duration_s"]["method"], "hall-t");

    const auto totals = summary.totalsJson();
    EXPECT_EQ(totals["raid_planes_downed"], 97);
    EXPECT_EQ(totals["end_reasons"]["raid"], 2);
    EXPECT_EQ(totals["end_reasons"]["object"], 1);
    const auto reasons = summary.endReasonsJson();
    EXPECT_DOUBLE_EQ(reasons["raid"]["share"].get<double>(), 2.0 / 3.0);
    // A reason that ended no battle still has its entry, with a count of 0 and a lower end of
    // exactly 0.
    EXPECT_EQ(reasons["radar"]["count"], 0);
    EXPECT_EQ(reasons["radar"]["ci95"][0], 0.0);
}

TEST(RunSummary, AveragesWithoutEnoughBattlesAreNull)
{
    RunSummary none;
    // Null stands for "no value": without battles there is nothing to divide by, and JSON has no
    // NaN.
    EXPECT_TRUE(none.averagesJson()["duration_s"]["mean"].is_null());
    EXPECT_TRUE(none.endReasonsJson()["raid"]["share"].is_null());
    EXPECT_EQ(none.statisticsLines(), statisticsLines(RunCounters{}, 0));

    RunSummary one;
    one.add(record(EndReason::RaidLoss, 2, 45, 5, 6000));
    const auto average = one.averagesJson()["bombs_on_object"];
    EXPECT_EQ(average["mean"], 2.0);
    // RunningMoments gives 0 for a single value, but the report must not pass that off as a
    // measured spread.
    EXPECT_TRUE(average["stddev"].is_null());
    // One battle bounds a count (exactly, as a Poisson count) but not a
    // duration, which needs a spread.
    const Interval two = poissonMeanInterval95(2.0, 1.0);
    // With one battle there is no dispersion to estimate, so the total of 2 and the count of 1 go
    // in unscaled.
    EXPECT_EQ(average["ci95"][0], two.low);
    EXPECT_EQ(average["ci95"][1], two.high);
    EXPECT_TRUE(one.averagesJson()["duration_s"]["ci95"].is_null());
    EXPECT_EQ(one.endReasonsJson()["raid"]["share"], 1.0);
}

TEST(ProgressLine, ShowsDoneOutOfTotalRateAndTimeLeft)
{
    struct Case {
        std::uint64_t done, total;
        double elapsed;
        const char* text;
    };
    // Time left is the battles to go divided by the rate so far: 9900 / 10 = 990 s, or 16 min 30
    // s. 70 / 15 = 4.67 s shows as 5 s. From an hour on the seconds are dropped, so 9990 s reads 2
    // h 46 min. With no battle done there is no rate and no estimate.
    for (const Case c : {
             Case{0, 10, 0.0, "0/10 battles, -- battles/s"},
             Case{5, 10, 1.0, "5/10 battles, 5.0 battles/s, 1 s left"},
             Case{30, 100, 2.0, "30/100 battles, 15.0 battles/s, 5 s left"},
             Case{100, 10000, 10.0, "100/10000 battles, 10.0 battles/s, 16 min 30 s left"},
             Case{100, 100000, 10.0, "100/100000 battles, 10.0 battles/s, 2 h 46 min left"},
             Case{10, 10, 4.0, "10/10 battles, 2.5 battles/s, 0 s left"},
         })
        EXPECT_EQ(ProgressLine::text(c.done, c.total, c.elapsed), c.text);
}

TEST(ProgressLine, NamesTheBattleItWaitsForAndItsSimulatedTime)
{
    // The last argument holds a battle's index and its simulated seconds: 7384 s is 2 h 3 min 4 s,
    // shown with two-digit minutes. The 14 s left come from 7 battles at 0.5 a second.
    EXPECT_EQ(ProgressLine::text(3, 10, 6.0, {3, 7384.0}),
              "3/10 battles, 0.5 battles/s, 14 s left; battle 3 still going, 2 h 03 min simulated");
    // Battles count from 0, and the slow battle is named even while there is no rate to show.
    EXPECT_EQ(ProgressLine::text(0, 1, 2.0, {0, 50.0}), "0/1 battles, -- battles/s; battle 0 still going, 50 s simulated");
}
