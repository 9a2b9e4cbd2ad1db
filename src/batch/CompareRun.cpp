/*
 * Plays two or more scenarios on the same battle seeds and reports how their results differ, as a
 * table, a JSON document and a chart. Two files go through one paired tally in runCompare(), more
 * files through one tally per comparison in runCompareMany(); both leave the playing to
 * playTogether(), which hands back whole rows of battles through callbacks. The result files are
 * opened before the play and committed at the end, or discarded on an interrupt. An interrupted
 * run can keep its exact tallies in a partial document, from which a resumed run takes the
 * scenarios and counts.
 */
#include "batch/CompareRun.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/ExperimentOutput.h"
#include "batch/RunSession.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/PartialResult.h"
#include "batch/ProgressLine.h"
#include "batch/RunSummary.h"
#include "experiments/DesignError.h"
#include "experiments/ForestPlot.h"
#include "experiments/MultipleComparison.h"
#include "experiments/PairedComparison.h"
#include "experiments/Scenario.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// This is the name written to the JSON document; the interval itself comes from the tally, so the
// two have to change together.
const char* differenceMethod(Quantity q) { return isShare(q) ? "discordant-wilson" : "discordant-poisson"; }

// Puts a plus sign before values that are not negative. The text is tested too because a negative
// zero passes v >= 0.0 and yet can print with a minus sign of its own, which would give two signs
// in a row.
std::string signedValue(Quantity q, double v)
{
    const std::string text = formatValue(q, v);
    return v >= 0.0 && text.front() != '-' ? "+" + text : text;
}

// Each bound carries its own sign, so a reader sees at once whether the interval spans 0. Without
// an interval the bare difference is given.
std::string formatDifference(Quantity q, const PairedDifference& d)
{
    std::string text = signedValue(q, d.difference);
    if (d.ci)
        text += " [" + signedValue(q, d.ci->low) + ", " + signedValue(q, d.ci->high) + "]";
    return text;
}

// Appends the rows as a table, each column as wide as its widest cell and
// two spaces apart.
void appendAligned(std::vector<std::string>& lines, const std::vector<std::vector<std::string>>& rows)
{
    // Needs at least one row, and no row longer than the first, since the first one sets the
    // number of columns. A column with cells of 8 and 12 characters is padded to 14.
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : rows) {
        std::string line;
        // The last cell is not padded, so lines have no trailing blanks and a long remark there
        // does not widen anything.
        for (std::size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? padded(row[i], widths[i] + 2) : row[i];
        lines.push_back(line);
    }
}

std::vector<std::string> comparisonLines(const PairedTally& tally, const std::vector<std::string>& files,
                                         std::uint32_t runSeed)
{
    std::vector<std::string> lines;
    lines.push_back("A: " + files[0]);
    lines.push_back("B: " + files[1]);
    lines.push_back("battles: " + std::to_string(tally.battles()) + " of each, on the battle seeds of run seed " +
                    std::to_string(runSeed));
    std::vector<std::vector<std::string>> rows{{"quantity", "A", "B", "B - A [95% interval]", "changed battles"}};
    std::vector<std::string> differing;
    for (const Quantity q : kQuantities) {
        const auto d = tally.difference(q);
        // A quantity the tally has no difference for keeps its row, filled with dashes, so the
        // table has the same rows whatever the battles gave.
        if (!d) {
            rows.push_back({quantityName(q), "-", "-", "-", "-"});
            continue;
        }
        std::string changed = isShare(q) ? std::to_string(d->changedBattles) : "-";
        // The heading "changed battles" has 15 characters; padding to 17 puts the warning two
        // spaces past it, like a further column without a heading.
        if (d->ci && intervalApproximate(tally.battles()))
            changed = padded(changed, 17) + kFewBattlesWarning;
        rows.push_back({quantityName(q), formatEstimate(q, d->a), formatEstimate(q, d->b), formatDifference(q, *d),
                        changed});
        if (d->differs())
            differing.push_back(std::string(quantityName(q)) + " (" + signedValue(q, d->difference) + ")");
    }
    appendAligned(lines, rows);
    lines.push_back("battles whose end reason changed: " + std::to_string(tally.changedOutcomes()) + " of " +
                    std::to_string(tally.battles()));
    if (differing.empty()) {
        lines.push_back("differs at the 95% level: nothing");
    } else {
        std::string text;
        for (const auto& d : differing)
            text += (text.empty() ? "" : ", ") + d;
        lines.push_back("differs at the 95% level: " + text);
    }
    return lines;
}

// Gives the pair [low, high], or null without an interval, so that a missing interval cannot be
// taken for one of width zero.
Json interval(const std::optional<Interval>& ci)
{
    if (!ci)
        return nullptr;
    return {ci->low, ci->high};
}

// Serves both the finished document and the partial one. Keys come out in the order they are
// assigned, because Json is the ordered kind; extraKeys come last, and one that repeats a key of
// the document would replace its value.
std::string comparisonJson(const PairedTally& tally, const std::vector<std::string>& files,
                           const std::vector<Scenario>& scenarios, std::uint32_t runSeed, const BatchOptions& options,
                           const Json& extraKeys = Json::object())
{
    Json doc;
    doc["format_version"] = kResultFormatVersion;
    doc["command"] = "compare";
    doc["run_seed"] = runSeed;
    doc["battles"] = tally.battles();
    doc["max_steps"] = options.maxSteps > 0 ? Json(options.maxSteps) : Json(nullptr);
    doc["until"] = options.until ? Json{{"quantity", quantityName(options.until->quantity)},
                                        {"half_width", options.until->halfWidth},
                                        {"checked_every", kPrecisionCheckEvery}}
                                  : Json(nullptr);
    // The scenarios are written out in full beside the file names. runCompare() reads them back
    // from these keys on a resume, so renaming the keys would break that.
    doc["a"] = {{"file", files[0]}, {"scenario", scenarioToJson(scenarios[0])}};
    doc["b"] = {{"file", files[1]}, {"scenario", scenarioToJson(scenarios[1])}};
    doc["changed_outcomes"] = tally.changedOutcomes();
    Json quantities;
    // Made an array at once: with nothing to list it is then written as [] and not as null.
    Json differing = Json::array();
    for (const Quantity q : kQuantities) {
        const auto d = tally.difference(q);
        // A quantity without a difference still gets its entry, with nulls, a changed count of 0
        // and "differs" false, so the keys do not depend on what the battles gave.
        Json entry;
        entry["a"] = d ? Json(d->a.value) : Json(nullptr);
        entry["a_ci95"] = d ? interval(d->a.ci) : Json(nullptr);
        entry["b"] = d ? Json(d->b.value) : Json(nullptr);
        entry["b_ci95"] = d ? interval(d->b.ci) : Json(nullptr);
        entry["difference"] = d ? Json(d->difference) : Json(nullptr);
        entry["ci95"] = d ? interval(d->ci) : Json(nullptr);
        entry["method"] = differenceMethod(q);
        if (isShare(q))
            entry["changed_battles"] = d ? d->changedBattles : 0;
        entry["differs"] = d && d->differs();
        if (d && d->differs())
            differing.push_back(quantityName(q));
        quantities[quantityName(q)] = entry;
    }
    doc["quantities"] = quantities;
    doc["differs"] = differing;
    for (const auto& [key, value] : extraKeys.items())
        doc[key] = value;
    return doc.dump(2) + "\n";
}

// The exact state of a comparison and its cut battles, kept for --resume.
Json pairedStateJson(const PairedTally& tally, const std::uint64_t cutBattles[2])
{
    // The lists below follow the order of the arrays in the state, gains before losses, because
    // pairedTallyFromJson() matches them by position and not by name.
    const PairedTally::State s = tally.state();
    Json moments = Json::array();
    for (const RunningMoments& m : s.differences)
        moments.push_back(momentsJson(m));
    Json parts = Json::array();
    for (const DifferenceParts& p : s.parts)
        parts.push_back({momentsJson(p.gains), momentsJson(p.losses)});
    return {{"battles", tally.battles()},
            {"cut", {cutBattles[0], cutBattles[1]}},
            {"a", tallyStateJson(s.a)},
            {"b", tallyStateJson(s.b)},
            {"changed_outcomes", s.changedOutcomes},
            {"both", s.both},
            {"only_a", s.onlyA},
            {"only_b", s.onlyB},
            {"difference_moments", moments},
            {"difference_parts", parts}};
}

// The reverse of pairedStateJson(). A missing key or a list that is too short throws, as do the
// checks below; the callers catch all of it as std::exception and turn the document down with one
// message.
PairedTally pairedTallyFromJson(const nlohmann::json& j, std::uint64_t cutBattles[2])
{
    const auto battles = j.at("battles").get<std::uint64_t>();
    PairedTally::State s;
    s.a = tallyStateFromJson(j.at("a"), battles);
    s.b = tallyStateFromJson(j.at("b"), battles);
    s.changedOutcomes = j.at("changed_outcomes").get<std::uint64_t>();
    s.both = j.at("both").get<std::array<std::uint64_t, 4>>();
    s.onlyA = j.at("only_a").get<std::array<std::uint64_t, 4>>();
    s.onlyB = j.at("only_b").get<std::array<std::uint64_t, 4>>();
    const auto& moments = j.at("difference_moments");
    // The size is compared for equality because the loop below would read the first entries of a
    // longer list and pass over the rest without a word.
    if (!moments.is_array() || moments.size() != s.differences.size())
        throw std::invalid_argument("difference_moments: expected 4 pairs");
    const auto& parts = j.at("difference_parts");
    if (!parts.is_array() || parts.size() != s.parts.size())
        throw std::invalid_argument("difference_parts: expected 4 pairs");
    for (std::size_t i = 0; i < s.differences.size(); ++i) {
        s.differences[i] = momentsFromJson(moments.at(i), battles);
        s.parts[i].gains = momentsFromJson(parts.at(i).at(0), battles);
        s.parts[i].losses = momentsFromJson(parts.at(i).at(1), battles);
    }
    // The counts are written after the rest has been read, so a document that fails earlier leaves
    // the caller's counts as they were.
    cutBattles[0] = j.at("cut").at(0).get<std::uint64_t>();
    cutBattles[1] = j.at("cut").at(1).get<std::uint64_t>();
    return PairedTally::fromState(s);
}


// Reads every scenario file into `scenarios`; false, after the one-line
// message, at the first that cannot be read.
bool readScenarioFiles(const std::vector<std::string>& files, std::vector<Scenario>& scenarios)
{
    // Fills the list by index, so the caller must have sized it to the number of files. After a
    // failure the scenarios read before it stay filled in.
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            scenarios[i] = readScenarioFile(files[i]);
        } catch (const ScenarioFileError& e) {
            std::cerr << "zarnik-batch: compare: " << e.what() << std::endl;
            return false;
        }
    }
    return true;
}

// Writes the --chart picture, if asked for, that `draw` makes in the
// format the file's name asks; false (the results discarded) when it
// cannot be drawn.
bool writeChart(ResultSet& results, const BatchOptions& options,
                const std::function<std::string(ImageFormat)>& draw)
{
    // No stream means no chart was asked for, which counts as success.
    std::FILE* picture = results.stream("--chart");
    if (!picture)
        return true;
    try {
        // Both dereferences need a chart path with an ending imageFormatOf() knows, which is the
        // condition checkCompareOptions() tests.
        put(picture, draw(*imageFormatOf(*options.chartPath)));
    } catch (const HeatMapError& e) {
        std::cerr << "zarnik-batch: --chart: " << e.what() << std::endl;
        // Discards the whole set, so a JSON document already written to its stream is not left
        // behind beside a missing picture.
        results.discard();
        return false;
    }
    return true;
}

// What playing the scenarios of a comparison together left.
struct PlayedTogether {
    // Also true when the --until target ended the play before all battles were played.
    bool complete = false;
    std::optional<std::uint64_t> targetMetAt;  // the checkpoint where the --until target was met
};

// Plays battle k of every scenario on battle seed k of `runSeed`, from
// battle `done` on, up to options.battles: job n k + i plays battle k of
// scenario i. Each row of battles (battle k of every scenario) is counted
// once its last battle arrives, so that an interrupt keeps the rows
// completed: its cut and stalled battles go to `cut` and `stalled` (one count
// per scenario), then the row to `add`. After every row that makes a
// precision checkpoint, `reached` says whether the --until target is met,
// which ends the play.
PlayedTogether playTogether(const std::vector<Scenario>& scenarios, const BatchOptions& options, std::uint32_t runSeed,
                            const std::atomic<bool>& interrupt, std::uint64_t done, std::vector<std::uint64_t>& cut,
                            std::vector<std::uint64_t>& stalled,
                            const std::function<void(const std::vector<BattleRecord>&)>& add,
                            const std::function<bool()>& reached)
{
    const std::size_t n = scenarios.size();
    const std::atomic<int> stepDelay{options.delayMs};
    const auto battles = static_cast<std::uint64_t>(options.battles);
    // Counts the rows kept from an earlier run too, so the progress line goes on from there and
    // the precision checkpoints fall on the same totals as in a run without a break.
    std::uint64_t rows = done;
    std::vector<BattleRecord> pending;
    PlayedTogether result;
    // A flag apart from `interrupt`, since a met target has to stop the workers as well and must
    // not look like an interrupt. The scheduler and each battle's host watch this one.
    std::atomic<bool> halt{false};
    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1, battles);
    // Jobs are numbered row by row. With three scenarios, job 31 is battle 31 / 3 = 10 of scenario
    // 31 % 3 = 1. The seed index is the battle number alone, which is what pairs the battles of a
    // row. The log is not kept, as nothing here reads it.
    auto play = [&](std::uint64_t j) {
        return playBattle(scenarios[j % n], runSeed, j / n, false, halt, options.maxSteps, &stepDelay);
    };
    // Runs on the thread that called playTogether(), like `tick`, so the row, the counts and the
    // caller's tally need no lock.
    auto deliver = [&](BattleOutcome& outcome) {
        if (interrupt.load())
            halt = true;
        // After a stop the scheduler still delivers finished battles that follow without a gap.
        // They are dropped here, so the tally stays at the checkpoint that met the target, however
        // far the workers had got ahead.
        if (result.targetMetAt)
            return;
        // Outcomes arrive in job order and the first job is a multiple of n, so place i of the
        // pending row is scenario i. A row that an interrupt leaves unfilled is never counted,
        // which keeps the number of battles equal for all scenarios.
        pending.push_back(outcome.record);
        if (pending.size() < n)
            return;
        for (std::size_t i = 0; i < n; ++i) {
            cut[i] += pending[i].cut;
            stalled[i] += pending[i].stalled;
        }
        add(pending);
        pending.clear();
        ++rows;
        progress.update(rows);
        // The order of the tests matters: `reached` is asked only when there is a target, so the
        // callers' versions of it may dereference options.until. It is asked after `add`, so that
        // it sees the row just completed.
        if (options.until && isPrecisionCheckpoint(rows) && reached()) {
            result.targetMetAt = rows;
            halt = true;
        }
    };
    auto tick = [&] {
        if (interrupt.load())
            halt = true;
        progress.update(rows);
    };
    progress.draw();
    BattleScheduler scheduler(options.jobs);
    progress.update(rows);
    // Needs done <= battles, since the subtraction is unsigned and would wrap; both callers turn
    // down a document that holds more. With done equal to battles the scheduler gets a count of 0,
    // plays nothing, and the run counts as complete.
    const std::uint64_t played = n * done + scheduler.run(n * done, n * (battles - done), play, deliver, tick, halt);
    InterruptFlag::enterCleanup();
    progress.clear();
    // A met target leaves jobs unplayed on purpose, so it counts as complete before the number of
    // jobs is looked at.
    result.complete = result.targetMetAt || played == n * battles;
    return result;
}

// ---- Three or more scenarios ----

// The name of scenario i in the tables and the picture: A, B, C, ... and
// S27, S28, ... past Z.
std::string scenarioLabel(std::size_t i)
{
    // Index 0 gives A, 25 gives Z and 26 gives S27: past the letters the number is the scenario's
    // place counted from 1.
    return i < 26 ? std::string(1, static_cast<char>('A' + i)) : "S" + std::to_string(i + 1);
}

std::vector<std::string> scenarioLabels(std::size_t n)
{
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < n; ++i)
        labels.push_back(scenarioLabel(i));
    return labels;
}

// The second scenario is named first, in the order of the subtraction: the pair (0, 1) reads "B -
// A", so a positive difference means that B has the higher value.
std::string pairCaption(const ScenarioPair& p) { return scenarioLabel(p.second) + " - " + scenarioLabel(p.first); }

// A p-value to four places; below that, as a bound.
std::string pText(double p)
{
    // Tested before rounding: 0.00004 would otherwise print as 0.0000 and look like an exact zero.
    if (p < 0.0001)
        return "<0.0001";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", p);
    return text;
}

const char* testName(Quantity q) { return isShare(q) ? "exact-mcnemar" : "paired-t"; }

// Scenario i's own tally: the first of the comparison (0, 1), or the second
// of (0, i), which both plans hold at index i - 1.
const QuantityTally& scenarioTally(const ManyWayTally& tally, std::size_t i)
{
    // The index i - 1 holds as long as a plan lists the pairs with scenario 0 first and in order.
    // With three scenarios, i = 2 reads the second scenario of comparison 1, the pair (0, 2).
    return i == 0 ? tally.tally(0).a() : tally.tally(i - 1).b();
}

// The number of comparisons is that of one quantity's family, not of the whole table. Four
// scenarios make 3 comparisons against A, or 6 when every pair is compared.
std::string familyWords(const ManyWayTally& tally, ComparisonPlan plan)
{
    const std::size_t m = tally.pairs().size();
    return std::string(plan == ComparisonPlan::AllPairs ? "every pair" : "every scenario against A") + " (" +
           std::to_string(m) + " comparisons); p-values Holm-adjusted over the " + std::to_string(m) +
           " comparisons of each quantity";
}

// Writes two tables: the estimates with one column per scenario, then the differences with one row
// per quantity and comparison. One table for both would need a column group for each pair.
std::vector<std::string> manyComparisonLines(const ManyWayTally& tally, ComparisonPlan plan,
                                             const std::vector<std::string>& files, std::uint32_t runSeed)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < files.size(); ++i)
        lines.push_back(scenarioLabel(i) + ": " + files[i]);
    lines.push_back("battles: " + std::to_string(tally.battles()) + " of each, on the battle seeds of run seed " +
                    std::to_string(runSeed));
    lines.push_back("comparisons: " + familyWords(tally, plan));
    // Each row gets one cell for the quantity and one for each file, the same number as the
    // heading row, which appendAligned() relies on.
    std::vector<std::vector<std::string>> estimates{{"quantity"}};
    for (std::size_t i = 0; i < files.size(); ++i)
        estimates[0].push_back(scenarioLabel(i));
    for (const Quantity q : kQuantities) {
        estimates.push_back({quantityName(q)});
        for (std::size_t i = 0; i < files.size(); ++i)
            estimates.back().push_back(formatEstimate(q, scenarioTally(tally, i).estimate(q)));
    }
    appendAligned(lines, estimates);

    std::vector<std::vector<std::string>> rows{
        {"quantity", "comparison", "difference [95% interval, unadjusted]", "p", "Holm p", "changed battles"}};
    std::vector<std::string> differing;
    // Quantities form the outer loop, so the rows of one Holm family stand together. A quantity
    // without differences adds no row here, while the table above still names it.
    for (const Quantity q : kQuantities) {
        for (const CorrectedDifference& c : tally.differences(q)) {
            const PairedDifference& d = c.difference;
            std::string changed = isShare(q) ? std::to_string(d.changedBattles) : "-";
            if (d.ci && intervalApproximate(tally.battles()))
                changed = padded(changed, 17) + kFewBattlesWarning;
            rows.push_back({quantityName(q), pairCaption(c.pair), formatDifference(q, d), pText(c.pValue),
                            pText(c.adjustedPValue), changed});
            if (c.differs())
                differing.push_back(std::string(quantityName(q)) + " " + pairCaption(c.pair) + " (" +
                                    signedValue(q, d.difference) + ")");
        }
    }
    lines.push_back("");
    appendAligned(lines, rows);
    std::string changedOutcomes;
    for (std::size_t c = 0; c < tally.pairs().size(); ++c)
        changedOutcomes += (c ? ", " : "") + pairCaption(tally.pairs()[c]) + " " +
                           std::to_string(tally.tally(c).changedOutcomes());
    lines.push_back("battles whose end reason changed (of " + std::to_string(tally.battles()) +
                    "): " + changedOutcomes);
    std::string text;
    for (const auto& d : differing)
        text += (text.empty() ? "" : ", ") + d;
    // Goes by the adjusted p-values, while the intervals in the table are unadjusted, so an
    // interval can leave out 0 and its comparison be missing here. Under Holm's method the
    // smallest of three p-values, say 0.03, becomes 0.09.
    lines.push_back("differs at Holm-adjusted p <= 0.05: " + (text.empty() ? std::string("nothing") : text));
    return lines;
}

std::string manyComparisonJson(const ManyWayTally& tally, ComparisonPlan plan, const std::vector<std::string>& files,
                               const std::vector<Scenario>& scenarios, std::uint32_t runSeed,
                               const BatchOptions& options, const Json& extraKeys = Json::object())
{
    Json doc;
    doc["format_version"] = kResultFormatVersion;
    doc["command"] = "compare";
    doc["run_seed"] = runSeed;
    doc["battles"] = tally.battles();
    doc["max_steps"] = options.maxSteps > 0 ? Json(options.maxSteps) : Json(nullptr);
    doc["until"] = options.until ? Json{{"quantity", quantityName(options.until->quantity)},
                                        {"half_width", options.until->halfWidth},
                                        {"checked_every", kPrecisionCheckEvery},
                                        {"of", "every difference"}}
                                  : Json(nullptr);
    Json list = Json::array();
    // A resumed run takes the scenarios from this list by position, so the order has to stay that
    // of the files.
    for (std::size_t i = 0; i < files.size(); ++i)
        list.push_back({{"label", scenarioLabel(i)}, {"file", files[i]}, {"scenario", scenarioToJson(scenarios[i])}});
    doc["scenarios"] = list;
    doc["plan"] = plan == ComparisonPlan::AllPairs ? "all-pairs" : "against-first";
    doc["correction"] = {{"method", "holm"},
                         {"adjusts", "p_value"},
                         {"family", "the comparisons of one quantity"},
                         {"comparisons", tally.pairs().size()},
                         {"level", 0.05},
                         {"intervals", "unadjusted 95%"}};
    Json estimates;
    for (const Quantity q : kQuantities) {
        Json perScenario = Json::array();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto e = scenarioTally(tally, i).estimate(q);
            perScenario.push_back({{"label", scenarioLabel(i)},
                                   {"value", e ? Json(e->value) : Json(nullptr)},
                                   {"ci95", e ? interval(e->ci) : Json(nullptr)}});
        }
        estimates[quantityName(q)] = perScenario;
    }
    doc["estimates"] = estimates;
    // The comparisons are made first, each with an empty object of quantities, because the loop
    // below goes by quantity and adds one entry to every comparison in turn.
    std::vector<Json> comparisons;
    for (std::size_t c = 0; c < tally.pairs().size(); ++c) {
        const ScenarioPair& p = tally.pairs()[c];
        comparisons.push_back({{"comparison", pairCaption(p)},
                               {"first", scenarioLabel(p.first)},
                               {"second", scenarioLabel(p.second)},
                               {"changed_outcomes", tally.tally(c).changedOutcomes()},
                               {"quantities", Json::object()}});
    }
    Json differing = Json::array();
    for (const Quantity q : kQuantities) {
        const auto differences = tally.differences(q);
        // The index c serves both lists, so tally.differences() has to give its entries in the
        // order of tally.pairs().
        for (std::size_t c = 0; c < differences.size(); ++c) {
            const CorrectedDifference& d = differences[c];
            Json entry;
            entry["difference"] = d.difference.difference;
            entry["ci95"] = interval(d.difference.ci);
            entry["method"] = differenceMethod(q);
            entry["test"] = testName(q);
            entry["p_value"] = d.pValue;
            entry["holm_p_value"] = d.adjustedPValue;
            if (isShare(q))
                entry["changed_battles"] = d.difference.changedBattles;
            entry["differs"] = d.differs();
            if (d.differs())
                differing.push_back({{"comparison", pairCaption(d.pair)}, {"quantity", quantityName(q)}});
            comparisons[c]["quantities"][quantityName(q)] = entry;
        }
    }
    doc["comparisons"] = comparisons;
    doc["differs"] = differing;
    for (const auto& [key, value] : extraKeys.items())
        doc[key] = value;
    return doc.dump(2) + "\n";
}

// Every comparison's difference of the target's quantity has an interval
// within the target's half-width.
bool everyDifferenceMeets(const ManyWayTally& tally, const PrecisionTarget& target)
{
    // A comparison that has no difference or no interval yet counts as not met, so the play goes
    // on until the last of them is narrow enough.
    for (std::size_t c = 0; c < tally.pairs().size(); ++c) {
        const auto d = tally.tally(c).difference(target.quantity);
        if (!d || !d->ci || !meetsTarget(target, d->difference, *d->ci))
            return false;
    }
    return true;
}

}  // namespace

namespace {

// compare of three or more files: battle k of every scenario on the same
// seed, one paired tally per comparison of the plan. (Two files make one
// comparison in either plan, which runCompare plays as ever.)
int runCompareMany(const BatchOptions& options, const ResultDocument* resumed)
{
    const std::vector<std::string>& files = options.compareFiles;
    const std::size_t n = files.size();
    const ComparisonPlan plan = options.allPairs ? ComparisonPlan::AllPairs : ComparisonPlan::AgainstFirst;
    std::optional<ManyWayTally> built;
    try {
        // The tally is built before any file is read, so a design it refuses ends the run at once,
        // with the status for wrong input.
        built.emplace(n, plan);
    } catch (const ExperimentDesignError& e) {
        std::cerr << "zarnik-batch: compare: " << e.what() << std::endl;
        return kExitWrongInput;
    }
    ManyWayTally& tally = *built;
    // Checked before the first battle, since the number of comparisons is known from the files
    // alone and the picture is drawn last.
    if (options.chartPath && tally.pairs().size() > ForestPlot::kMaxGroups) {
        std::cerr << "zarnik-batch: compare: --chart: " << tally.pairs().size() << " comparisons are more than the "
                  << ForestPlot::kMaxGroups << " one picture shows" << std::endl;
        return kExitWrongInput;
    }
    std::vector<Scenario> scenarios(n);
    std::vector<std::uint64_t> cutBattles(n, 0), stalledBattles(n, 0);
    if (resumed) {
        // The scenarios and tallies as the interrupted comparison left them,
        // whatever the files hold now.
        try {
            const auto& kept = resumed->header.at("scenarios");
            if (!kept.is_array() || kept.size() != n)
                throw std::invalid_argument("scenarios: expected " + std::to_string(n));
            // Each kept scenario is turned back into text and parsed like a file, so it passes the
            // same parser; the path given is that of the partial document.
            for (std::size_t i = 0; i < n; ++i)
                scenarios[i] = parseScenario(kept.at(i).at("scenario").dump(), resumed->path);
            const auto& state = resumed->header.at("partial").at("state");
            const auto& comparisons = state.at("comparisons");
            if (!comparisons.is_array() || comparisons.size() != tally.pairs().size())
                throw std::invalid_argument("comparisons: expected " + std::to_string(tally.pairs().size()));
            std::vector<PairedTally> tallies;
            for (const auto& c : comparisons) {
                // The counts kept with each pair are read and let go. A scenario belongs to
                // several pairs, so the counts used are the list with one entry per scenario, read
                // below.
                std::uint64_t cut[2];
                tallies.push_back(pairedTallyFromJson(c, cut));
            }
            tally.restore(std::move(tallies));
            cutBattles = state.at("cut").get<std::vector<std::uint64_t>>();
            // playTogether() indexes this list by scenario, so a shorter one would be written past
            // its end.
            if (cutBattles.size() != n)
                throw std::invalid_argument("cut: expected " + std::to_string(n) + " counts");
            // Without this check the number of battles left to play, an unsigned difference, would
            // wrap round to a huge count.
            if (tally.battles() > static_cast<std::uint64_t>(options.battles))
                throw std::invalid_argument("it holds more battles than the comparison has");
        } catch (const std::exception& e) {
            std::cerr << "zarnik-batch: --resume: " << resumed->path << ": " << e.what() << std::endl;
            return kExitWrongInput;
        }
    }
    if (!resumed && !readScenarioFiles(files, scenarios))
        return kExitWrongInput;

    // Lives to the end of the function, since playTogether() reads its flag throughout the play.
    const InterruptScope interruptible;
    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--chart", options.chartPath);
    // Opened before the play, so that a path which cannot be written ends the run before any
    // battle is played.
    if (!results.open(options.printsLog()))
        return openFailedStatus();
    // Chosen once and then used for the play, the table, the JSON document and the options kept
    // for a resume, so all of them name the same seed.
    const std::uint32_t runSeed = chooseRunSeed(options);
    const auto battles = static_cast<std::uint64_t>(options.battles);
    // tally.battles() is 0 in a new run and the number of rows kept in a resumed one, so the play
    // goes on with the first battle not yet counted.
    const PlayedTogether played = playTogether(
        scenarios, options, runSeed, interruptible.flag(), tally.battles(), cutBattles, stalledBattles,
        [&](const std::vector<BattleRecord>& row) { tally.add(row); },
        [&] { return everyDifferenceMeets(tally, *options.until); });
    const std::optional<std::uint64_t> targetMetAt = played.targetMetAt;
    const bool complete = played.complete;

    // Comes before the test for completeness, so an interrupted run still shows the table of the
    // rows it completed.
    const int tableStatus = options.printsLog() ? writeLines(manyComparisonLines(tally, plan, files, runSeed)) : 0;
    if (tableStatus == kExitBrokenPipe || !complete) {
        results.discard();
        // Only an interrupted run keeps a partial document. After a broken pipe the play was
        // complete, and there is nothing left to resume.
        if (!complete && !partialPaths(options).empty()) {
            Json comparisons = Json::array();
            for (std::size_t c = 0; c < tally.pairs().size(); ++c) {
                const ScenarioPair& p = tally.pairs()[c];
                // Picks the two counts of the pair from the list per scenario: for the pair (1, 2)
                // they are cutBattles[1] and cutBattles[2]. This gives pairedStateJson() the same
                // form as in a comparison of two files.
                const std::uint64_t cut[2] = {cutBattles[p.first], cutBattles[p.second]};
                comparisons.push_back(pairedStateJson(tally.tally(c), cut));
            }
            const Json partial = {{"command", "compare"},
                                  {"battles_done", tally.battles()},
                                  {"battles_wanted", battles},
                                  {"options", resumeOptionsJson(options, runSeed)},
                                  {"state", {{"cut", cutBattles}, {"comparisons", comparisons}}}};
            keepPartial(options,
                        manyComparisonJson(tally, plan, files, scenarios, runSeed, options, {{"partial", partial}}),
                        std::to_string(tally.battles()) + " of " + std::to_string(battles) +
                            " battles of each scenario completed");
        }
        // When the run was interrupted and the pipe broke as well, the status of the interrupt
        // wins.
        return !complete ? interruptedStatus() : kExitBrokenPipe;
    }
    std::string cutText;
    for (std::size_t i = 0; i < n; ++i)
        cutText += (i ? ", " : "") + cutOf(cutBattles[i], tally.battles()) + " in " + scenarioLabel(i);
    reportCutBattles(options.maxSteps, cutText);
    for (std::size_t i = 0; i < n; ++i)
        if (stalledBattles[i] > 0)
            std::cerr << stalledBattlesLine(stalledBattles[i], tally.battles()) << " in " << scenarioLabel(i)
                      << std::endl;
    if (options.until) {
        // The target has to hold for every difference, so each gets its own report. When the play
        // ran out of battles first, these lines show how wide each interval was left.
        for (std::size_t c = 0; c < tally.pairs().size(); ++c) {
            const auto d = tally.tally(c).difference(options.until->quantity);
            std::cerr << "zarnik-batch: " << pairCaption(tally.pairs()[c]) << ": "
                      << precisionReport(*options.until, tally.battles(), d ? d->difference : 0.0,
                                         d ? d->ci : std::nullopt, targetMetAt.has_value())
                      << std::endl;
        }
    }
    if (std::FILE* json = results.stream("--json"))
        put(json, manyComparisonJson(tally, plan, files, scenarios, runSeed, options));
    // Drawn after the JSON document is written but before anything is committed, so a picture that
    // fails takes the document with it.
    if (!writeChart(results, options,
                    [&](ImageFormat f) { return ForestPlot(tally, scenarioLabels(n), files).render(f); }))
        return kExitOutputFailed;
    return results.commitWithStatus(tableStatus);
}

}  // namespace

// Plays two files here and passes any other number on. The two paths keep partial documents of
// different form: this one reads the scenarios from "a" and "b", the other from a list.
int runCompare(const BatchOptions& options, const ResultDocument* resumed)
{
    const std::vector<std::string>& files = options.compareFiles;
    if (files.size() != 2)
        return runCompareMany(options, resumed);
    std::vector<Scenario> scenarios(2);
    PairedTally tally;
    std::vector<std::uint64_t> cutBattles(2, 0);      // of A and of B, at the step limit
    std::vector<std::uint64_t> stalledBattles(2, 0);  // of A and of B, never to end
    if (resumed) {
        // The scenarios as the interrupted comparison played them, whatever
        // the files hold now.
        try {
            scenarios[0] = parseScenario(resumed->header.at("a").at("scenario").dump(), resumed->path);
            scenarios[1] = parseScenario(resumed->header.at("b").at("scenario").dump(), resumed->path);
            // Writes straight into the vector's two elements, so cutBattles must keep its size of
            // 2. The tally restored here also tells playTogether() where to go on.
            tally = pairedTallyFromJson(resumed->header.at("partial").at("state"), cutBattles.data());
            if (tally.battles() > static_cast<std::uint64_t>(options.battles))
                throw std::invalid_argument("it holds more battles than the comparison has");
        } catch (const std::exception& e) {
            std::cerr << "zarnik-batch: --resume: " << resumed->path << ": " << e.what() << std::endl;
            return kExitWrongInput;
        }
    }
    if (!resumed && !readScenarioFiles(files, scenarios))
        return kExitWrongInput;

    const InterruptScope interruptible;

    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--chart", options.chartPath);
    if (!results.open(options.printsLog()))
        return openFailedStatus();
    const std::uint32_t runSeed = chooseRunSeed(options);
    const auto battles = static_cast<std::uint64_t>(options.battles);
    // The row has two records in the order of the files, so pair[0] is A's battle and pair[1] is
    // B's on the same seed.
    const PlayedTogether played = playTogether(
        scenarios, options, runSeed, interruptible.flag(), tally.battles(), cutBattles, stalledBattles,
        [&](const std::vector<BattleRecord>& pair) { tally.add(pair[0], pair[1]); },
        [&] {
            // Without a difference or an interval the target counts as not met and the play goes
            // on to the next checkpoint.
            const auto d = tally.difference(options.until->quantity);
            return d && d->ci && meetsTarget(*options.until, d->difference, *d->ci);
        });
    const std::optional<std::uint64_t> targetMetAt = played.targetMetAt;
    const bool complete = played.complete;

    const int tableStatus = options.printsLog() ? writeLines(comparisonLines(tally, files, runSeed)) : 0;
    // A broken pipe ends the run here although all battles were played; any other status of the
    // table is carried on and handed to the commit at the end.
    if (tableStatus == kExitBrokenPipe || !complete) {
        results.discard();
        if (!complete && !partialPaths(options).empty()) {
            // The comparison of the pairs completed, with its exact state,
            // for --resume.
            const Json partial = {{"command", "compare"},
                                  {"battles_done", tally.battles()},
                                  {"battles_wanted", battles},
                                  {"options", resumeOptionsJson(options, runSeed)},
                                  {"state", pairedStateJson(tally, cutBattles.data())}};
            keepPartial(options, comparisonJson(tally, files, scenarios, runSeed, options, {{"partial", partial}}),
                        std::to_string(tally.battles()) + " of " + std::to_string(battles) +
                            " battles of each scenario completed");
        }
        return !complete ? interruptedStatus() : kExitBrokenPipe;
    }
    reportCutBattles(options.maxSteps,
                     cutOf(cutBattles[0], tally.battles()) + " in A, " + cutOf(cutBattles[1], tally.battles()) + " in B");
    // One line covers both scenarios as soon as either has a stalled battle, so a count of 0 can
    // stand beside the other's.
    if (stalledBattles[0] + stalledBattles[1] > 0)
        std::cerr << stalledBattlesLine(stalledBattles[0], tally.battles()) << " in A, " << stalledBattles[1] << " of "
                  << tally.battles() << " in B" << std::endl;
    if (options.until) {
        // When the tally has no difference, 0.0 is passed with no interval, so the report is made
        // in that case too.
        const auto d = tally.difference(options.until->quantity);
        std::cerr << "zarnik-batch: "
                  << precisionReport(*options.until, tally.battles(), d ? d->difference : 0.0,
                                     d ? d->ci : std::nullopt, targetMetAt.has_value())
                  << std::endl;
    }
    if (std::FILE* json = results.stream("--json"))
        put(json, comparisonJson(tally, files, scenarios, runSeed, options));
    if (!writeChart(results, options, [&](ImageFormat f) { return ForestPlot(tally, files[0], files[1]).render(f); }))
        return kExitOutputFailed;
    // The result files are committed last, after every one of them has been written, so an earlier
    // return leaves none of them half done in place.
    return results.commitWithStatus(tableStatus);
}
