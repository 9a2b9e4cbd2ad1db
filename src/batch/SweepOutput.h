#pragma once

#include "batch/BatchOptions.h"
#include "batch/CsvRecordWriter.h"
#include "batch/ResultDocument.h"
#include "batch/RunSummary.h"
#include "experiments/Sweep.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

// --records FILE of `command`: every battle of every cell, one CSV row each.
void addRecordsOption(CLI::App& command, SweepOptions& options);
// The one-line message when --records cannot be written as given.
std::optional<std::string> wrongRecordsOption(const RunOptions& run, const SweepOptions& options);

// The writer of --records for the cells of `grid`: a row names the cell by
// its number ("cell") and its varied values.
CsvRecordWriter sweepRecordWriter(std::FILE* out, const SweepGrid& grid, std::uint32_t runSeed);

// The cells of a sweep that a table or document shows: summaries[i] holds
// the figures of cell ids[i]; the ids increase.
struct SweepCells {
    std::vector<std::uint64_t> ids;
    std::vector<RunSummary> summaries;
    // Under a step limit: the table and the CSV show each cell's battles cut
    // at it, in a column "cut" after "battles".
    bool showsCut = false;
};

// "zrk-m.x = -100, zrk-m.y = 50"
std::string describeCell(const SweepGrid& grid, std::uint64_t cell);

// The readable table of standard output, one row a cell.
std::vector<std::string> sweepCellTable(const SweepGrid& grid, const SweepCells& cells);
// The tidy table of --csv, one row a cell: the run seed, the cell's number
// and varied values, its battles and every quantity with its interval.
std::string sweepCellCsv(const SweepGrid& grid, const SweepCells& cells, std::uint32_t runSeed);

// What a sweep document holds besides its cells.
struct SweepDocumentHeader {
    std::uint32_t runSeed = 0;
    const BatchOptions* options = nullptr;  // battles per cell, step limit, precision target
    std::pair<std::uint64_t, std::uint64_t> cellRange;  // the cells played, first .. end - 1
    // Keys after the cell range: what marks a kept interrupted sweep, or
    // the cells a merge lacks.
    nlohmann::ordered_json extraKeys = nlohmann::ordered_json::object();
    // Per cell (by its place in `cells`): whether it met its precision
    // target, kept for a sweep that goes on; empty: not written.
    std::vector<char> targetMet;
    // Per cell (by its place in `cells`): the heat map's quantity in each of
    // its battles, kept for a sweep with --heatmap that goes on; empty: not
    // written.
    std::vector<std::vector<double>> heatmapValues;
};

// A cell of the document as its figures give it: its number, varied values
// and scenario, battles, totals, averages and end reasons (not its state).
nlohmann::ordered_json sweepCellFigures(const SweepGrid& grid, std::uint64_t cell, const RunSummary& summary);

// The document of --json: the base scenario, the varied names and values,
// and for each cell its scenario, every statistic and the exact state of its
// summary (from which a merge prints the same figures).
std::string sweepCellJson(const SweepGrid& grid, const SweepCells& cells, const SweepDocumentHeader& header);
