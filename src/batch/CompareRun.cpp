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
#include "experiments/ForestPlot.h"
#include "experiments/PairedComparison.h"
#include "experiments/Scenario.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

const char* differenceMethod(Quantity q) { return isShare(q) ? "discordant-wilson" : "discordant-poisson"; }

std::string signedValue(Quantity q, double v)
{
    const std::string text = formatValue(q, v);
    return v >= 0.0 && text.front() != '-' ? "+" + text : text;
}

std::string formatDifference(Quantity q, const PairedDifference& d)
{
    std::string text = signedValue(q, d.difference);
    if (d.ci)
        text += " [" + signedValue(q, d.ci->low) + ", " + signedValue(q, d.ci->high) + "]";
    return text;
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
        if (!d) {
            rows.push_back({quantityName(q), "-", "-", "-", "-"});
            continue;
        }
        std::string changed = isShare(q) ? std::to_string(d->changedBattles) : "-";
        if (d->ci && intervalApproximate(tally.battles()))
            changed = padded(changed, 17) + kFewBattlesWarning;
        rows.push_back({quantityName(q), formatEstimate(q, d->a), formatEstimate(q, d->b), formatDifference(q, *d),
                        changed});
        if (d->differs())
            differing.push_back(std::string(quantityName(q)) + " (" + signedValue(q, d->difference) + ")");
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? padded(row[i], widths[i] + 2) : row[i];
        lines.push_back(line);
    }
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

Json interval(const std::optional<Interval>& ci)
{
    if (!ci)
        return nullptr;
    return {ci->low, ci->high};
}

std::string comparisonJson(const PairedTally& tally, const std::vector<std::string>& files,
                           const Scenario scenarios[2], std::uint32_t runSeed, const BatchOptions& options,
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
    doc["a"] = {{"file", files[0]}, {"scenario", scenarioToJson(scenarios[0])}};
    doc["b"] = {{"file", files[1]}, {"scenario", scenarioToJson(scenarios[1])}};
    doc["changed_outcomes"] = tally.changedOutcomes();
    Json quantities;
    Json differing = Json::array();
    for (const Quantity q : kQuantities) {
        const auto d = tally.difference(q);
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
    cutBattles[0] = j.at("cut").at(0).get<std::uint64_t>();
    cutBattles[1] = j.at("cut").at(1).get<std::uint64_t>();
    return PairedTally::fromState(s);
}

}  // namespace

int runCompare(const BatchOptions& options, const ResultDocument* resumed)
{
    const std::vector<std::string>& files = options.compareFiles;
    Scenario scenarios[2];
    PairedTally tally;
    std::uint64_t cutBattles[2] = {0, 0};  // of A and of B, at the step limit
    std::uint64_t stalledBattles[2] = {0, 0};  // of A and of B, never to end
    if (resumed) {
        // The scenarios as the interrupted comparison played them, whatever
        // the files hold now.
        try {
            scenarios[0] = parseScenario(resumed->header.at("a").at("scenario").dump(), resumed->path);
            scenarios[1] = parseScenario(resumed->header.at("b").at("scenario").dump(), resumed->path);
            tally = pairedTallyFromJson(resumed->header.at("partial").at("state"), cutBattles);
            if (tally.battles() > static_cast<std::uint64_t>(options.battles))
                throw std::invalid_argument("it holds more battles than the comparison has");
        } catch (const std::exception& e) {
            std::cerr << "zarnik-batch: --resume: " << resumed->path << ": " << e.what() << std::endl;
            return kExitWrongInput;
        }
    }
    for (int i = 0; i < 2 && !resumed; ++i) {
        try {
            scenarios[i] = readScenarioFile(files[static_cast<std::size_t>(i)]);
        } catch (const ScenarioFileError& e) {
            std::cerr << "zarnik-batch: compare: " << e.what() << std::endl;
            return kExitWrongInput;
        }
    }

    const InterruptScope interruptible;
    const std::atomic<bool>& interrupt = interruptible.flag();

    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--chart", options.chartPath);
    if (!results.open(options.printsLog()))
        return openFailedStatus();
    const std::atomic<int> stepDelay{options.delayMs};
    const std::uint32_t runSeed = chooseRunSeed(options);
    const auto battles = static_cast<std::uint64_t>(options.battles);

    // Job 2k plays battle k of A, job 2k + 1 battle k of B, on the same seed.
    std::optional<BattleRecord> pendingA;
    std::optional<std::uint64_t> targetMetAt;
    std::atomic<bool> halt{false};
    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1, battles);
    auto play = [&](std::uint64_t j) {
        return playBattle(scenarios[j % 2], runSeed, j / 2, false, halt, options.maxSteps, &stepDelay);
    };
    auto deliver = [&](BattleOutcome& outcome) {
        if (interrupt.load())
            halt = true;
        if (targetMetAt)
            return;
        if (!pendingA) {
            pendingA = outcome.record;
            return;
        }
        // Counted by the pair, so that an interrupt between A and B keeps
        // the counts of the pairs completed.
        cutBattles[0] += pendingA->cut;
        cutBattles[1] += outcome.record.cut;
        stalledBattles[0] += pendingA->stalled;
        stalledBattles[1] += outcome.record.stalled;
        tally.add(*pendingA, outcome.record);
        pendingA.reset();
        progress.update(tally.battles());
        if (options.until && isPrecisionCheckpoint(tally.battles())) {
            const auto d = tally.difference(options.until->quantity);
            if (d && d->ci && meetsTarget(*options.until, d->difference, *d->ci)) {
                targetMetAt = tally.battles();
                halt = true;
            }
        }
    };
    auto tick = [&] {
        if (interrupt.load())
            halt = true;
        progress.update(tally.battles());
    };
    progress.draw();
    BattleScheduler scheduler(options.jobs);
    const std::uint64_t done = 2 * tally.battles();
    progress.update(tally.battles());
    const std::uint64_t played = done + scheduler.run(done, 2 * battles - done, play, deliver, tick, halt);
    InterruptFlag::enterCleanup();
    progress.clear();
    const bool complete = targetMetAt || played == 2 * battles;

    const int tableStatus = options.printsLog() ? writeLines(comparisonLines(tally, files, runSeed)) : 0;
    if (tableStatus == kExitBrokenPipe || !complete) {
        results.discard();
        if (!complete && !partialPaths(options).empty()) {
            // The comparison of the pairs completed, with its exact state,
            // for --resume.
            const Json partial = {{"command", "compare"},
                                  {"battles_done", tally.battles()},
                                  {"battles_wanted", battles},
                                  {"options", resumeOptionsJson(options, runSeed)},
                                  {"state", pairedStateJson(tally, cutBattles)}};
            keepPartial(options, comparisonJson(tally, files, scenarios, runSeed, options, {{"partial", partial}}),
                        std::to_string(tally.battles()) + " of " + std::to_string(battles) +
                            " battles of each scenario completed");
        }
        return !complete ? interruptedStatus() : kExitBrokenPipe;
    }
    reportCutBattles(options.maxSteps,
                     cutOf(cutBattles[0], tally.battles()) + " in A, " + cutOf(cutBattles[1], tally.battles()) + " in B");
    if (stalledBattles[0] + stalledBattles[1] > 0)
        std::cerr << stalledBattlesLine(stalledBattles[0], tally.battles()) << " in A, " << stalledBattles[1] << " of "
                  << tally.battles() << " in B" << std::endl;
    if (options.until) {
        const auto d = tally.difference(options.until->quantity);
        std::cerr << "zarnik-batch: "
                  << precisionReport(*options.until, tally.battles(), d ? d->difference : 0.0,
                                     d ? d->ci : std::nullopt, targetMetAt.has_value())
                  << std::endl;
    }
    if (std::FILE* json = results.stream("--json"))
        put(json, comparisonJson(tally, files, scenarios, runSeed, options));
    if (std::FILE* picture = results.stream("--chart")) {
        try {
            put(picture, ForestPlot(tally, files[0], files[1]).render(*imageFormatOf(*options.chartPath)));
        } catch (const HeatMapError& e) {
            std::cerr << "zarnik-batch: --chart: " << e.what() << std::endl;
            results.discard();
            return kExitOutputFailed;
        }
    }
    return results.commitWithStatus(tableStatus);
}
