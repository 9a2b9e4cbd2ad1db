#include "batch/OptimizeCommand.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/ExperimentOutput.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/PartialResult.h"
#include "batch/ProgressLine.h"
#include "batch/RunSession.h"
#include "batch/SweepOutput.h"
#include "experiments/Confidence.h"
#include "experiments/JsonText.h"
#include "experiments/Scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// Leaves the race when a stop ends a batch of battles early.
struct RaceStopped {};

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// Plays `requests` on the scheduler and appends each response to its point,
// in request order. False when `interrupt` stopped it first; what was
// completed is kept then.
bool playRequests(const GridBattles& how, const std::vector<EvaluationRequest>& requests, RaceProgress& progress,
                  const std::atomic<bool>* interrupt, ProgressLine* line)
{
    std::atomic<bool> halt{false};
    std::uint64_t played = progress.played();
    auto play = [&](std::uint64_t j) {
        const EvaluationRequest& r = requests[j];
        BattleOutcome outcome = playBattle(how.grid->scenario(r.candidate), how.runSeed, r.replicate, false, halt,
                                           how.maxSteps, how.stepDelay);
        outcome.index = j;
        return outcome;
    };
    auto stopAsked = [&] {
        if (interrupt && interrupt->load())
            halt = true;
    };
    auto deliver = [&](BattleOutcome& outcome) {
        stopAsked();
        const EvaluationRequest& r = requests[outcome.index];
        progress.responses[r.candidate].push_back(battleValue(how.quantity, outcome.record));
        progress.cut += outcome.record.cut;
        progress.stalled += outcome.record.stalled;
        ++played;
        if (line)
            line->update(played);
    };
    auto tick = [&] {
        stopAsked();
        if (line)
            line->update(played);
    };
    BattleScheduler scheduler(how.jobs);
    return scheduler.run(0, requests.size(), play, deliver, tick, halt) == requests.size();
}

// The best point's 95% interval by its quantity's own method, as a run of
// its battles would give it.
Interval quantityInterval(Quantity q, const std::vector<double>& values)
{
    RunningMoments moments;
    double total = 0.0;
    for (const double v : values) {
        moments.add(v);
        total += v;
    }
    const auto n = static_cast<std::uint64_t>(values.size());
    if (isShare(q))
        return wilsonClopperPearsonInterval95(static_cast<std::uint64_t>(total), n);
    if (q == Quantity::MeanDuration) {
        const Interval ci = skewedMeanInterval95(total / static_cast<double>(n), moments.standardDeviation(),
                                                 moments.skewness(), n);
        return {std::fmax(0.0, ci.low), ci.high};  // a duration is never negative
    }
    return skewedCountMeanInterval95(total, moments, n);
}

std::string pointName(const SweepGrid& grid, std::uint64_t c) { return "point " + std::to_string(c) + " (" + describeCell(grid, c) + ")"; }

std::string pValueText(double p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", p);
    return text;
}

std::string goalText(const OptimizeOptions& o)
{
    return std::string(o.goal == Goal::Maximize ? "maximize " : "minimize ") + quantityName(o.quantity);
}

double meanOf(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

bool inBestSet(const RaceResult& result, std::size_t c)
{
    return std::find(result.indistinguishable.begin(), result.indistinguishable.end(), c) !=
           result.indistinguishable.end();
}

// The table of standard output: every point with its battles and mean and,
// after a complete race, its adjusted p against the best, the round it left
// the race in and whether it is in the best set; then the best point and the
// points that cannot be told from it.
std::vector<std::string> raceTable(const SweepGrid& grid, const OptimizeOptions& o, std::uint32_t runSeed,
                                   const RaceProgress& progress, const RaceResult* result)
{
    std::string names;
    for (const auto& a : grid.axes())
        names += (names.empty() ? "" : ", ") + a.parameter.name;
    std::vector<std::string> lines{goalText(o) + " over " + names + ": " + std::to_string(grid.cellCount()) +
                                   " points, on the battle seeds of run seed " + std::to_string(runSeed)};
    lines.push_back("battles: " + std::to_string(progress.played()) + " of a budget of " + std::to_string(o.budget) +
                    (result ? ", in " + std::to_string(result->rounds) + " rounds" : ""));
    std::vector<std::vector<std::string>> rows(1);
    rows[0].push_back("point");
    for (const auto& a : grid.axes())
        rows[0].push_back(a.parameter.name);
    rows[0].push_back("battles");
    rows[0].push_back(quantityName(o.quantity));
    if (result)
        for (const char* h : {"p against the best", "left in round", "best set"})
            rows[0].push_back(h);
    for (std::uint64_t c = 0; c < grid.cellCount(); ++c) {
        std::vector<std::string> row{std::to_string(c)};
        for (const double v : grid.values(c))
            row.push_back(shortestNumber(v));
        const auto& values = progress.responses[c];
        row.push_back(std::to_string(values.size()));
        row.push_back(values.empty() ? "-" : formatValue(o.quantity, meanOf(values)));
        if (result) {
            const CandidateResult& r = result->candidates[c];
            row.push_back(c == result->best ? "-" : pValueText(r.adjustedPValue));
            row.push_back(r.eliminatedInRound > 0 ? std::to_string(r.eliminatedInRound) : "-");
            row.push_back(c == result->best ? "best" : inBestSet(*result, c) ? "yes" : "");
        }
        rows.push_back(row);
    }
    for (const auto& line : alignedColumns(rows))
        lines.push_back(line);
    if (!result)
        return lines;
    const auto& best = progress.responses[result->best];
    const Interval ci = quantityInterval(o.quantity, best);
    std::string bestLine = "best: " + pointName(grid, result->best) + ": " + quantityName(o.quantity) + " " +
                           formatValue(o.quantity, result->candidates[result->best].mean) + " [" +
                           formatValue(o.quantity, ci.low) + ", " + formatValue(o.quantity, ci.high) + "] over " +
                           std::to_string(best.size()) + " battles";
    if (intervalApproximate(best.size()))
        bestLine += "  " + std::string(kFewBattlesWarning);
    lines.push_back(bestLine);
    lines.push_back("cannot be told from the best at the 95% level (paired t test over their common battles, Holm over " +
                    std::to_string(grid.cellCount() - 1) + " points): " +
                    (result->indistinguishable.size() == 1 ? std::string("no other point")
                                                           : std::to_string(result->indistinguishable.size() - 1) +
                                                                 " other point" +
                                                                 (result->indistinguishable.size() == 2 ? "" : "s")));
    for (const std::size_t c : result->indistinguishable)
        if (c != result->best)
            lines.push_back("  " + pointName(grid, c) + ": " + formatValue(o.quantity, result->candidates[c].mean) +
                            " over " + std::to_string(result->candidates[c].replicates) + " battles, p " +
                            pValueText(result->candidates[c].adjustedPValue));
    return lines;
}

std::string raceCsv(const SweepGrid& grid, const OptimizeOptions& o, const RaceResult& result)
{
    std::string text = "point,";
    for (const auto& a : grid.axes())
        text += a.parameter.name + ",";
    text += "battles," + std::string(quantityName(o.quantity)) + ",p_against_best,left_in_round,in_best_set,best\n";
    for (std::uint64_t c = 0; c < grid.cellCount(); ++c) {
        const CandidateResult& r = result.candidates[c];
        text += std::to_string(c) + ",";
        for (const double v : grid.values(c))
            text += shortestNumber(v) + ",";
        text += std::to_string(r.replicates) + "," + shortestNumber(r.mean) + "," +
                (c == result.best ? "" : shortestNumber(r.adjustedPValue)) + "," +
                (r.eliminatedInRound > 0 ? std::to_string(r.eliminatedInRound) : "") + "," +
                (inBestSet(result, c) ? "true" : "false") + "," + (c == result.best ? "true" : "false") + "\n";
    }
    return text;
}

Json pointValues(const SweepGrid& grid, std::uint64_t c)
{
    Json values = Json::object();
    const auto v = grid.values(c);
    for (std::size_t a = 0; a < v.size(); ++a)
        values[grid.axes()[a].parameter.name] = v[a];
    return values;
}

// The document's keys that a complete and an interrupted race share.
Json raceHeader(const SweepGrid& grid, const BatchOptions& options, std::uint32_t runSeed)
{
    const OptimizeOptions& o = options.optimize;
    const RaceSettings s = raceSettings(o);
    Json doc;
    doc["format_version"] = kResultFormatVersion;
    doc["command"] = "optimize";
    doc["run_seed"] = runSeed;
    doc["goal"] = o.goal == Goal::Maximize ? "maximize" : "minimize";
    doc["quantity"] = quantityName(o.quantity);
    doc["budget"] = o.budget;
    doc["method"] = {{"name", "race"},
                     {"test", "paired-t"},
                     {"correction", "holm"},
                     {"level", s.level},
                     {"first_round_battles", s.firstReplicates},
                     {"round_battles", s.roundReplicates}};
    doc["max_steps"] = options.maxSteps > 0 ? Json(options.maxSteps) : Json(nullptr);
    doc["scenario"] = scenarioToJson(grid.base());
    Json over = Json::array();
    for (const auto& a : grid.axes())
        over.push_back({{"name", a.parameter.name}, {"values", a.values}});
    doc["over"] = over;
    return doc;
}

std::string raceJson(const SweepGrid& grid, const BatchOptions& options, std::uint32_t runSeed,
                     const RaceProgress& progress, const RaceResult& result)
{
    const Quantity q = options.optimize.quantity;
    Json doc = raceHeader(grid, options, runSeed);
    doc["battles"] = result.evaluations;
    doc["rounds"] = result.rounds;
    const Interval ci = quantityInterval(q, progress.responses[result.best]);
    doc["best"] = {{"point", result.best},
                   {"values", pointValues(grid, result.best)},
                   {"battles", result.candidates[result.best].replicates},
                   {"mean", result.candidates[result.best].mean},
                   {"ci95", {ci.low, ci.high}},
                   {"method", quantityMethod(q)}};
    Json set = Json::array();
    for (const std::size_t c : result.indistinguishable)
        set.push_back({{"point", c}, {"values", pointValues(grid, c)}});
    doc["indistinguishable"] = set;
    Json points = Json::array();
    for (std::uint64_t c = 0; c < grid.cellCount(); ++c) {
        const CandidateResult& r = result.candidates[c];
        points.push_back({{"point", c},
                          {"values", pointValues(grid, c)},
                          {"battles", r.replicates},
                          {"mean", r.mean},
                          {"p_against_best", c == result.best ? Json(nullptr) : Json(r.adjustedPValue)},
                          {"left_in_round", r.eliminatedInRound > 0 ? Json(r.eliminatedInRound) : Json(nullptr)},
                          {"in_best_set", inBestSet(result, c)},
                          {"responses", progress.responses[c]}});
    }
    doc["points"] = points;
    return doc.dump(2) + "\n";
}

// The responses an interrupted race kept, one list per point of the grid.
RaceProgress progressFromJson(const Json& state, std::uint64_t points, std::uint64_t budget)
{
    RaceProgress progress;
    const Json& responses = state.at("responses");
    if (!responses.is_array() || responses.size() != points)
        throw std::invalid_argument("\"responses\" does not hold one list per point of the grid");
    for (const Json& list : responses) {
        if (!list.is_array())
            throw std::invalid_argument("\"responses\" holds " + shownJson(list) + ", not a list of responses");
        progress.responses.emplace_back();
        for (const Json& v : list) {
            if (!v.is_number() || !std::isfinite(v.get<double>()))
                throw std::invalid_argument("\"responses\": " + shownJson(v) + " is not a number");
            progress.responses.back().push_back(v.get<double>());
        }
    }
    if (progress.played() > budget)
        throw std::invalid_argument("it holds more battles than the budget");
    progress.cut = wholeAt(state, "cut", 0, progress.played());
    progress.stalled = wholeAt(state, "stalled", 0, progress.played());
    return progress;
}

}  // namespace

std::uint64_t RaceProgress::played() const
{
    std::uint64_t n = 0;
    for (const auto& r : responses)
        n += r.size();
    return n;
}

std::optional<RaceResult> raceGrid(const GridBattles& how, const RaceSettings& settings, RaceProgress& progress,
                                   const std::atomic<bool>* interrupt, ProgressLine* line)
{
    const auto points = static_cast<std::size_t>(how.grid->cellCount());
    progress.responses.resize(points);
    auto respond = [&](const std::vector<EvaluationRequest>& batch) {
        // Kept responses answer for themselves; the others are played, in
        // the batch's order, which for each point is its replicates' order.
        std::vector<EvaluationRequest> missing;
        for (const EvaluationRequest& r : batch)
            if (r.replicate >= progress.responses[r.candidate].size())
                missing.push_back(r);
        if (!playRequests(how, missing, progress, interrupt, line))
            throw RaceStopped{};
        std::vector<double> ys;
        ys.reserve(batch.size());
        for (const EvaluationRequest& r : batch)
            ys.push_back(progress.responses[r.candidate][r.replicate]);
        return ys;
    };
    try {
        return race(points, settings, respond);
    } catch (const RaceStopped&) {
        return std::nullopt;
    }
}

std::vector<std::vector<double>> sweepResponses(const GridBattles& how, std::uint64_t battles)
{
    RaceProgress progress;
    progress.responses.resize(static_cast<std::size_t>(how.grid->cellCount()));
    std::vector<EvaluationRequest> requests;
    for (std::size_t c = 0; c < progress.responses.size(); ++c)
        for (std::size_t r = 0; r < battles; ++r)
            requests.push_back({c, r});
    playRequests(how, requests, progress, nullptr, nullptr);
    return progress.responses;
}

int runOptimize(const BatchOptions& options, const ResultDocument* resumed)
{
    const OptimizeOptions& o = options.optimize;
    const SweepGrid grid(options.scenario, o.axes);
    RaceProgress progress;
    if (resumed) {
        try {
            progress = progressFromJson(resumed->header.at("partial").at("state"), grid.cellCount(),
                                        static_cast<std::uint64_t>(o.budget));
        } catch (const std::exception& e) {
            std::cerr << "zarnik-batch: --resume: " << resumed->path << ": " << e.what() << std::endl;
            return kExitWrongInput;
        }
    }

    const InterruptScope interruptible;
    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--csv", options.csvPath);
    if (!results.open(options.printsLog()))
        return openFailedStatus();
    const std::atomic<int> stepDelay{options.delayMs};
    const std::uint32_t runSeed = chooseRunSeed(options);

    GridBattles how;
    how.grid = &grid;
    how.quantity = o.quantity;
    how.runSeed = runSeed;
    how.jobs = options.jobs;
    how.maxSteps = options.maxSteps;
    how.stepDelay = &stepDelay;
    ProgressLine line(stderr, ::isatty(STDERR_FILENO) == 1, static_cast<std::uint64_t>(o.budget));
    line.draw();
    line.update(progress.played());
    const std::optional<RaceResult> result = raceGrid(how, raceSettings(o), progress, &interruptible.flag(), &line);
    InterruptFlag::enterCleanup();
    line.clear();

    const int tableStatus = options.printsLog() ? writeLines(raceTable(grid, o, runSeed, progress, result ? &*result : nullptr)) : 0;
    if (!result || tableStatus == kExitBrokenPipe) {
        results.discard();
        if (!result && !partialPaths(options).empty()) {
            // Every response played, for --resume.
            Json doc = raceHeader(grid, options, runSeed);
            doc["partial"] = {{"command", "optimize"},
                              {"battles_done", progress.played()},
                              {"budget", o.budget},
                              {"options", resumeOptionsJson(options, runSeed)},
                              {"state", {{"responses", progress.responses}, {"cut", progress.cut}, {"stalled", progress.stalled}}}};
            keepPartial(options, doc.dump(2) + "\n",
                        std::to_string(progress.played()) + " battles of the race (budget " + std::to_string(o.budget) +
                            ") completed");
        }
        return !result ? interruptedStatus() : kExitBrokenPipe;
    }
    reportCutBattles(options.maxSteps, cutOf(progress.cut, progress.played()) + " (of all points)");
    if (progress.stalled > 0)
        std::cerr << stalledBattlesLine(progress.stalled, progress.played()) << " (of all points)" << std::endl;
    if (std::FILE* json = results.stream("--json"))
        put(json, raceJson(grid, options, runSeed, progress, *result));
    if (std::FILE* csv = results.stream("--csv"))
        put(csv, raceCsv(grid, o, *result));
    return results.commitWithStatus(tableStatus);
}
