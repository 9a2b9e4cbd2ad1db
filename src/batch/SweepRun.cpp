#include "batch/SweepRun.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/ExperimentOutput.h"
#include "batch/RunSession.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/PartialResult.h"
#include "batch/ProgressLine.h"
#include "batch/RunSummary.h"
#include "batch/SweepOutput.h"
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

// The kept sweep document `document` with the --records rows written so far
// as its "records", each with its cell (job j is battle j / cellCount of
// cell firstCell + j % cellCount).
std::string withKeptRecords(const std::string& document, CompletedBattles& kept, std::uint64_t firstCell,
                            std::uint64_t cellCount)
{
    // The document ends with its closing brace and a newline.
    std::string text = document.substr(0, document.rfind('}'));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    text += ",\n  \"records\": [";
    bool first = true;
    kept.forEach([&](std::uint64_t j, const BattleRecord& record) {
        Json entry = {{"cell", firstCell + j % cellCount}};
        entry.update(battleRecordJson(j / cellCount, record));
        text += (first ? "\n    " : ",\n    ") + entry.dump();
        first = false;
    });
    return text + (first ? "]\n}\n" : "\n  ]\n}\n");
}

// Why the records a partial sweep document keeps are not the rows its cells
// have played (each cell's battles 0 .. n - 1, in the order a sweep delivers
// them, on the run's seeds, adding up to the cell's kept state); nullopt
// when they are.
std::optional<std::string> keptRecordsMismatch(const ResultDocument& resumed, const std::vector<RunSummary>& cells,
                                               std::uint64_t firstCell, std::uint64_t done, std::uint32_t runSeed)
{
    const std::uint64_t cellCount = cells.size();
    std::vector<RunSummary> replayed(cellCount);
    std::uint64_t next = 0;  // the least job the next record may be
    for (const IndexedRecord& r : resumed.records) {
        if (r.cell < firstCell || r.cell - firstCell >= cellCount)
            return "a kept record is of cell " + std::to_string(r.cell) + ", which the sweep does not play";
        const std::uint64_t c = r.cell - firstCell;
        if (r.index != replayed[c].battles() || r.index > (UINT64_MAX - c) / cellCount ||
            r.index * cellCount + c < next || r.index * cellCount + c >= done)
            return "its kept records are not the battles of its cells in the order played";
        if (r.record.seed != battleSeed(runSeed, r.index))
            return "a kept record's seed is not the seed of its battle";
        next = r.index * cellCount + c + 1;
        replayed[c].add(r.record);
    }
    for (std::uint64_t c = 0; c < cellCount; ++c)
        if (replayed[c].stateJson() != cells[c].stateJson())
            return "its kept records are not those of cell " + std::to_string(firstCell + c) +
                   " (the file was changed, or the sweep kept no records)";
    return std::nullopt;
}

// The most battles of a sweep whose values the heat map keeps for its paired
// test of the best set: 8 bytes each, 512 MiB in all.
constexpr std::uint64_t kMaxHeatMapBattles = std::uint64_t{1} << 26;

}  // namespace

int runSweep(const BatchOptions& options, const ResultDocument* resumed)
{
    const InterruptScope interruptible;
    const std::atomic<bool>& interrupt = interruptible.flag();

    const SweepGrid grid(options.scenario, options.varies);
    // The cell table goes to standard output unless a result does.
    const bool printsTable =
        options.printsLog() && !(options.recordsPath && *options.recordsPath == kStandardOutputPath);
    ResultSet results;
    results.add("--json", options.jsonPath);
    results.add("--csv", options.csvPath);
    results.add("--heatmap", options.heatmapPath);
    results.add("--records", options.recordsPath);
    if (!results.open(printsTable))
        return openFailedStatus();

    const auto perCell = static_cast<std::uint64_t>(options.battles);
    // A shard plays only its range of the cells, on the same seeds.
    const auto cellRange = options.cells.value_or(std::pair<std::uint64_t, std::uint64_t>{0, grid.cellCount()});
    const std::uint64_t firstCell = cellRange.first;
    const std::uint64_t cellCount = cellRange.second - cellRange.first;
    const std::uint64_t total = cellCount * perCell;
    // For the heat map's best set: every cell's value of the drawn quantity
    // in each of its battles, 8 bytes a battle, kept only for --heatmap.
    const bool keepsBattleValues = options.heatmapPath.has_value();
    if (keepsBattleValues && total > kMaxHeatMapBattles) {
        std::cerr << "zarnik-batch: --heatmap: a sweep of " << total << " battles is more than the "
                  << kMaxHeatMapBattles << " whose values the picture's paired test keeps; play fewer battles or "
                  << "cells, or leave --heatmap out" << std::endl;
        results.discard();
        return kExitWrongInput;
    }
    const std::atomic<int> stepDelay{options.delayMs};
    const std::uint32_t runSeed = chooseRunSeed(options);

    // Job j is battle j / cellCount of cell firstCell + j % cellCount: battle k of every
    // cell, then battle k + 1, with no barrier anywhere, every cell on the
    // run's battle seeds. A cell that meets its precision target skips its
    // remaining battles; when every cell has, the sweep is complete.
    std::vector<RunSummary> cells(cellCount);
    const auto cellEnd = std::make_unique<std::atomic<std::uint64_t>[]>(cellCount);
    for (std::uint64_t c = 0; c < cellCount; ++c)
        cellEnd[c] = perCell;
    std::vector<char> targetMet(cellCount, 0);
    std::uint64_t cellsOpen = cellCount;
    std::vector<std::vector<double>> battleValues(keepsBattleValues ? cellCount : 0);
    std::atomic<bool> halt{false};
    // A resumed sweep takes up every cell where the interrupt left it.
    std::uint64_t done = 0;
    if (resumed) {
        try {
            // Only the cells that had begun are kept; the others start afresh.
            const auto& kept = resumed->header.at("cells");
            std::uint64_t next = firstCell;
            for (const auto& cell : kept) {
                const std::uint64_t id = wholeAt(cell, "cell", next, firstCell + cellCount - 1);
                next = id + 1;
                const std::uint64_t c = id - firstCell;
                cells[c] = RunSummary::fromStateJson(cell.at("state"));
                if (keepsBattleValues) {
                    battleValues[c] = cell.at("heatmap_values").get<std::vector<double>>();
                    if (battleValues[c].size() != cells[c].battles())
                        throw std::invalid_argument("heatmap_values: expected one a battle");
                }
                if (cell.at("target_met").get<bool>()) {
                    targetMet[c] = 1;
                    cellEnd[c] = cells[c].battles();
                    --cellsOpen;
                }
            }
            done = resumed->header.at("partial").at("jobs_done").get<std::uint64_t>();
            if (done > total)
                throw std::invalid_argument("it has done more than the sweep holds");
        } catch (const std::exception& e) {
            std::cerr << "zarnik-batch: --resume: " << resumed->path << ": " << e.what() << std::endl;
            results.discard();
            return kExitWrongInput;
        }
        if (cellsOpen == 0)
            halt = true;
    }

    // --records: every battle as it is delivered, battle k of every cell
    // before battle k + 1; what an interrupt keeps of them goes into the
    // partial file, and a resumed sweep writes that first.
    std::optional<CsvRecordWriter> records;
    std::optional<CompletedBattles> keptRecords;
    if (std::FILE* out = results.stream("--records")) {
        records.emplace(sweepRecordWriter(out, grid, runSeed));
        if (!partialPaths(options).empty())
            keptRecords.emplace();
    }
    auto writeRecord = [&](std::uint64_t c, std::uint64_t k, const BattleRecord& record) {
        records->writeRecord(firstCell + c, grid.values(firstCell + c), k, record);
        if (keptRecords)
            keptRecords->add(k * cellCount + c, record);
    };
    if (resumed && records) {
        if (auto wrong = keptRecordsMismatch(*resumed, cells, firstCell, done, runSeed)) {
            std::cerr << "zarnik-batch: --resume: " << resumed->path << ": " << *wrong << std::endl;
            results.discard();
            return kExitWrongInput;
        }
        for (const IndexedRecord& r : resumed->records)
            writeRecord(r.cell - firstCell, r.index, r.record);
    }

    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1, total);
    std::uint64_t delivered = done;
    auto play = [&](std::uint64_t j) {
        const std::uint64_t c = j % cellCount, k = j / cellCount;
        BattleOutcome outcome;
        if (k >= cellEnd[c].load()) {
            outcome.record.completed = true;  // skipped, not stopped
        } else {
            outcome = playBattle(grid.scenario(firstCell + c), runSeed, k, false, halt, options.maxSteps, &stepDelay);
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
        if (records)
            writeRecord(c, k, outcome.record);
        if (keepsBattleValues)
            battleValues[c].push_back(battleValue(options.heatmapOf, outcome.record));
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
    std::uint64_t played = done + scheduler.run(done, total - done, play, deliver, tick, halt);
    if (cellsOpen == 0)
        played = total;  // every cell met its target: what is left would be skipped
    InterruptFlag::enterCleanup();
    progress.clear();

    SweepCells shown;
    for (std::uint64_t c = 0; c < cellCount; ++c)
        shown.ids.push_back(firstCell + c);
    shown.summaries = std::move(cells);
    shown.showsCut = options.maxSteps > 0;
    SweepDocumentHeader header;
    header.runSeed = runSeed;
    header.options = &options;
    header.cellRange = cellRange;

    if (played < total) {
        // Stopped: the table and the partial file show the cells that had
        // begun, so that stopping a huge sweep costs what it played, not
        // what it planned.
        SweepCells begun;
        begun.showsCut = shown.showsCut;
        std::vector<char> begunTargetMet;
        for (std::uint64_t c = 0; c < cellCount; ++c)
            if (shown.summaries[c].battles() > 0 || targetMet[c]) {
                begun.ids.push_back(shown.ids[c]);
                begun.summaries.push_back(std::move(shown.summaries[c]));
                begunTargetMet.push_back(targetMet[c]);
                if (keepsBattleValues)
                    header.heatmapValues.push_back(std::move(battleValues[c]));
            }
        shown = SweepCells{};
        if (printsTable)
            writeLines(sweepCellTable(grid, begun));
        results.discard();
        if (!partialPaths(options).empty()) {
            // Every cell as the interrupt left it, for --resume.
            header.extraKeys["partial"] = {{"command", "sweep"},
                                           {"jobs_done", played},
                                           {"jobs_wanted", total},
                                           {"options", resumeOptionsJson(options, runSeed)}};
            header.targetMet = begunTargetMet;
            std::string document = sweepCellJson(grid, begun, header);
            if (keptRecords)
                document = withKeptRecords(document, *keptRecords, firstCell, cellCount);
            keepPartial(options, document,
                        std::to_string(played) + " of " + std::to_string(total) + " battles of the sweep completed");
        }
        return interruptedStatus();
    }
    const int tableStatus = printsTable ? writeLines(sweepCellTable(grid, shown)) : 0;
    if (tableStatus == kExitBrokenPipe) {
        results.discard();
        return kExitBrokenPipe;
    }
    const std::vector<RunSummary>& cellSummaries = shown.summaries;
    if (options.until)
        for (std::uint64_t c = 0; c < cellCount; ++c)
            if (!targetMet[c]) {
                const auto e = cellSummaries[c].tally().estimate(options.until->quantity);
                std::cerr << "zarnik-batch: cell " << firstCell + c << " (" << describeCell(grid, firstCell + c) << "): "
                          << precisionReport(*options.until, cellSummaries[c].battles(), e ? e->value : 0.0,
                                             e ? e->ci : std::nullopt, false)
                          << std::endl;
            }

    if (options.maxSteps > 0) {
        // Cut battles count in no end reason, so the shares of a cell with
        // cut battles add up to less than 1: say how many there were.
        std::uint64_t cut = 0;
        std::uint64_t played = 0;
        for (const auto& cell : cellSummaries) {
            cut += cell.cutBattles();
            played += cell.battles();
        }
        reportCutBattles(options.maxSteps, cutOf(cut, played) + " (in all cells)");
    }
    {
        std::uint64_t stalled = 0;
        std::uint64_t played = 0;
        for (const auto& cell : cellSummaries) {
            stalled += cell.stalledBattles();
            played += cell.battles();
        }
        if (stalled > 0)
            std::cerr << stalledBattlesLine(stalled, played) << " (in all cells)" << std::endl;
    }

    if (std::FILE* csv = results.stream("--csv"))
        put(csv, sweepCellCsv(grid, shown, runSeed));
    if (std::FILE* json = results.stream("--json"))
        put(json, sweepCellJson(grid, shown, header));
    if (std::FILE* picture = results.stream("--heatmap")) {
        std::vector<std::optional<Estimate>> values;
        for (const auto& cell : cellSummaries)
            values.push_back(cell.tally().estimate(options.heatmapOf));
        try {
            const HeatMap map(grid, values, options.heatmapOf, perCell, battleValues);
            put(picture, map.render(*imageFormatOf(*options.heatmapPath)));
        } catch (const HeatMapError& e) {
            std::cerr << "zarnik-batch: --heatmap: " << e.what() << std::endl;
            results.discard();
            return kExitOutputFailed;
        }
    }
    return results.commitWithStatus(tableStatus);
}
