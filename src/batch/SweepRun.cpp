#include "batch/SweepRun.h"

#include "batch/BatchRun.h"
#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/ExperimentOutput.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/ProgressLine.h"
#include "batch/RunSummary.h"
#include "experiments/HeatMap.h"
#include "experiments/Scenario.h"
#include "experiments/Sweep.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// "zrk-m.x = -100, zrk-m.y = 50"
std::string describeCell(const SweepGrid& grid, std::uint64_t cell)
{
    std::string text;
    const auto values = grid.values(cell);
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + grid.axes()[i].parameter.name + " = " + shortestNumber(values[i]);
    return text;
}

std::vector<std::string> cellTable(const SweepGrid& grid, const std::vector<RunSummary>& cells)
{
    std::vector<std::vector<std::string>> rows(1);
    for (const auto& a : grid.axes())
        rows[0].push_back(a.parameter.name);
    rows[0].push_back("battles");
    for (const Quantity q : kQuantities)
        rows[0].push_back(quantityName(q));
    for (std::uint64_t c = 0; c < grid.cellCount(); ++c) {
        std::vector<std::string> row;
        for (const double v : grid.values(c))
            row.push_back(shortestNumber(v));
        row.push_back(std::to_string(cells[c].battles()));
        for (const Quantity q : kQuantities)
            row.push_back(formatEstimate(q, cells[c].tally().estimate(q)));
        rows.push_back(row);
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? padded(row[i], widths[i] + 2) : row[i];
        lines.push_back(line);
    }
    return lines;
}

std::string cellCsv(const SweepGrid& grid, const std::vector<RunSummary>& cells)
{
    std::string text;
    for (const auto& a : grid.axes())
        text += a.parameter.name + ",";
    text += "battles";
    for (const Quantity q : kQuantities) {
        const std::string name = quantityName(q);
        text += "," + name + "," + name + ".low," + name + ".high";
    }
    text += "\n";
    for (std::uint64_t c = 0; c < grid.cellCount(); ++c) {
        for (const double v : grid.values(c))
            text += shortestNumber(v) + ",";
        text += std::to_string(cells[c].battles());
        for (const Quantity q : kQuantities) {
            const auto e = cells[c].tally().estimate(q);
            text += "," + (e ? shortestNumber(e->value) : "");
            text += "," + (e && e->ci ? shortestNumber(e->ci->low) : "");
            text += "," + (e && e->ci ? shortestNumber(e->ci->high) : "");
        }
        text += "\n";
    }
    return text;
}

Json untilJson(const std::optional<PrecisionTarget>& until)
{
    if (!until)
        return nullptr;
    return {{"quantity", quantityName(until->quantity)}, {"half_width", until->halfWidth},
            {"checked_every", kPrecisionCheckEvery}};
}

std::string cellJson(const SweepGrid& grid, const std::vector<RunSummary>& cells, std::uint32_t runSeed,
                     const BatchOptions& options)
{
    Json doc;
    doc["format_version"] = kResultFormatVersion;
    doc["command"] = "sweep";
    doc["scenario"] = scenarioToJson(grid.base());
    doc["run_seed"] = runSeed;
    doc["battles"] = options.battles;
    doc["max_steps"] = options.maxSteps > 0 ? Json(options.maxSteps) : Json(nullptr);
    doc["until"] = untilJson(options.until);
    Json varied = Json::array();
    for (const auto& a : grid.axes())
        varied.push_back({{"name", a.parameter.name}, {"values", a.values}});
    doc["varied"] = varied;
    Json list = Json::array();
    for (std::uint64_t c = 0; c < grid.cellCount(); ++c) {
        Json cell;
        cell["cell"] = c;
        Json values;
        const auto v = grid.values(c);
        for (std::size_t i = 0; i < v.size(); ++i)
            values[grid.axes()[i].parameter.name] = v[i];
        cell["values"] = values;
        cell["scenario"] = scenarioToJson(grid.scenario(c));
        cell["battles"] = cells[c].battles();
        cell["totals"] = cells[c].totalsJson();
        cell["averages"] = cells[c].averagesJson();
        cell["end_reasons"] = cells[c].endReasonsJson();
        list.push_back(cell);
    }
    doc["cells"] = list;
    return doc.dump(2) + "\n";
}

}  // namespace

int runSweep(const BatchOptions& options)
{
    InterruptFlag::install();
    struct Uninstall {
        ~Uninstall() { InterruptFlag::uninstall(); }
    } uninstall;
    const std::atomic<bool>& interrupt = InterruptFlag::flag();

    const SweepGrid grid(options.scenario(), options.varies);
    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--csv", options.csvPath);
    results.add("--heatmap", options.heatmapPath);
    if (!results.open(options.printsLog()))
        return kExitWrongInput;

    applyScenario(options);  // the step delay, and the base scenario for anyone who reads the globals
    const std::uint32_t runSeed = chooseRunSeed(options);
    const auto perCell = static_cast<std::uint64_t>(options.battles);
    const std::uint64_t cellCount = grid.cellCount();
    const std::uint64_t total = cellCount * perCell;

    // Job j is battle j / cellCount of cell j % cellCount: battle k of every
    // cell, then battle k + 1, with no barrier anywhere, every cell on the
    // run's battle seeds. A cell that meets its precision target skips its
    // remaining battles; when every cell has, the sweep is complete.
    std::vector<RunSummary> cells(cellCount);
    const auto cellEnd = std::make_unique<std::atomic<std::uint64_t>[]>(cellCount);
    for (std::uint64_t c = 0; c < cellCount; ++c)
        cellEnd[c] = perCell;
    std::vector<char> targetMet(cellCount, 0);
    std::uint64_t cellsOpen = cellCount;
    std::atomic<bool> halt{false};

    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1, total);
    std::uint64_t delivered = 0;
    auto play = [&](std::uint64_t j) {
        const std::uint64_t c = j % cellCount, k = j / cellCount;
        BattleOutcome outcome;
        if (k >= cellEnd[c].load()) {
            outcome.record.completed = true;  // skipped, not stopped
        } else {
            const ThreadScenarioScope scenario(grid.scenario(c));
            outcome = playBattle(runSeed, k, false, halt, options.maxSteps, nullptr);
        }
        outcome.index = j;
        return outcome;
    };
    auto deliver = [&](BattleOutcome& outcome) {
        if (interrupt.load())
            halt = true;
        ++delivered;
        progress.update(delivered);
        const std::uint64_t c = outcome.index % cellCount, k = outcome.index / cellCount;
        if (k >= cellEnd[c].load())
            return;
        cells[c].add(outcome.record);
        if (options.until && isPrecisionCheckpoint(cells[c].battles())) {
            const auto e = cells[c].tally().estimate(options.until->quantity);
            if (e && e->ci && meetsTarget(*options.until, e->value, *e->ci)) {
                cellEnd[c] = cells[c].battles();
                targetMet[c] = 1;
                if (--cellsOpen == 0)
                    halt = true;
            }
        }
    };
    auto tick = [&] {
        if (interrupt.load())
            halt = true;
        progress.update(delivered);
    };
    progress.draw();
    BattleScheduler scheduler(options.jobs);
    std::uint64_t played = scheduler.run(0, total, play, deliver, tick, halt);
    if (cellsOpen == 0)
        played = total;  // every cell met its target: what is left would be skipped
    InterruptFlag::enterCleanup();
    progress.clear();

    const int tableStatus = options.printsLog() ? writeLines(cellTable(grid, cells)) : 0;
    if (tableStatus == kExitBrokenPipe || played < total) {
        results.discard();
        return played < total ? interruptedStatus() : kExitBrokenPipe;
    }
    if (options.until)
        for (std::uint64_t c = 0; c < cellCount; ++c)
            if (!targetMet[c]) {
                const auto e = cells[c].tally().estimate(options.until->quantity);
                std::cerr << "zarnik-batch: cell " << c << " (" << describeCell(grid, c) << "): "
                          << precisionReport(*options.until, cells[c].battles(), e ? e->value : 0.0,
                                             e ? e->ci : std::nullopt, false)
                          << std::endl;
            }

    if (std::FILE* csv = results.stream("--csv"))
        put(csv, cellCsv(grid, cells));
    if (std::FILE* json = results.stream("--json"))
        put(json, cellJson(grid, cells, runSeed, options));
    if (std::FILE* picture = results.stream("--heatmap")) {
        std::vector<std::optional<Estimate>> values;
        for (const auto& cell : cells)
            values.push_back(cell.tally().estimate(options.heatmapOf));
        try {
            const HeatMap map(grid, values, options.heatmapOf, perCell);
            put(picture, map.render(*imageFormatOf(*options.heatmapPath)));
        } catch (const HeatMapError& e) {
            std::cerr << "zarnik-batch: --heatmap: " << e.what() << std::endl;
            results.discard();
            return kExitOutputFailed;
        }
    }
    bool brokenPipe = false;
    const bool written = results.commit(brokenPipe);
    if (brokenPipe)
        return kExitBrokenPipe;
    return tableStatus == 0 && written ? 0 : kExitOutputFailed;
}
