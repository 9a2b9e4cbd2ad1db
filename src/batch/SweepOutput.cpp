#include "batch/SweepOutput.h"

#include "batch/ExperimentOutput.h"
#include "batch/JsonRecordWriter.h"
#include "experiments/Scenario.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

Json untilJson(const std::optional<PrecisionTarget>& until)
{
    if (!until)
        return nullptr;
    return {{"quantity", quantityName(until->quantity)}, {"half_width", until->halfWidth},
            {"checked_every", kPrecisionCheckEvery}};
}

}  // namespace

void addRecordsOption(CLI::App& command, SweepOptions& o)
{
    command
        .add_option("--records", o.recordsPath,
                    "write every battle of every scenario played as a CSV row (long format: the run seed, the "
                    "scenario's number and varied values, the battle's index and seed, then its outcome)")
        ->type_name("FILE.csv");
}

std::optional<std::string> wrongRecordsOption(const RunOptions& run, const SweepOptions& o)
{
    if (!o.recordsPath)
        return std::nullopt;
    if (o.recordsPath->empty())
        return "--records: the file name is empty";
    const std::pair<const char*, const std::optional<std::string>*> others[] = {
        {"--json", &run.jsonPath}, {"--csv", &run.csvPath}, {"--heatmap", &o.heatmapPath}};
    for (const auto& [name, path] : others)
        if (*path && **path == *o.recordsPath)
            return *o.recordsPath == kStandardOutputPath
                       ? std::string("--records: standard output is already taken by ") + name
                       : "--records: '" + *o.recordsPath + "' is already the " + name + " file";
    return std::nullopt;
}

CsvRecordWriter sweepRecordWriter(std::FILE* out, const SweepGrid& grid, std::uint32_t runSeed)
{
    std::vector<std::string> names;
    for (const auto& a : grid.axes())
        names.push_back(a.parameter.name);
    return CsvRecordWriter(out, runSeed, "cell", names);
}

// "zrk-m.x = -100, zrk-m.y = 50"
std::string describeCell(const SweepGrid& grid, std::uint64_t cell)
{
    std::string text;
    const auto values = grid.values(cell);
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + grid.axes()[i].parameter.name + " = " + shortestNumber(values[i]);
    return text;
}

std::vector<std::string> sweepCellTable(const SweepGrid& grid, const SweepCells& cells)
{
    std::vector<std::vector<std::string>> rows(1);
    for (const auto& a : grid.axes())
        rows[0].push_back(a.parameter.name);
    rows[0].push_back("battles");
    if (cells.showsCut)
        rows[0].push_back("cut");
    for (const Quantity q : kQuantities)
        rows[0].push_back(quantityName(q));
    for (std::size_t i = 0; i < cells.ids.size(); ++i) {
        const RunSummary& cell = cells.summaries[i];
        std::vector<std::string> row;
        for (const double v : grid.values(cells.ids[i]))
            row.push_back(shortestNumber(v));
        row.push_back(std::to_string(cell.battles()));
        if (cells.showsCut)
            row.push_back(std::to_string(cell.cutBattles()));
        for (const Quantity q : kQuantities)
            row.push_back(formatEstimate(q, cell.tally().estimate(q)));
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

std::string sweepCellCsv(const SweepGrid& grid, const SweepCells& cells, std::uint32_t runSeed)
{
    std::string text = "run_seed,cell,";
    for (const auto& a : grid.axes())
        text += a.parameter.name + ",";
    text += cells.showsCut ? "battles,cut" : "battles";
    for (const Quantity q : kQuantities) {
        const std::string name = quantityName(q);
        text += "," + name + "," + name + ".low," + name + ".high";
    }
    text += "\n";
    for (std::size_t i = 0; i < cells.ids.size(); ++i) {
        const RunSummary& cell = cells.summaries[i];
        text += std::to_string(runSeed) + "," + std::to_string(cells.ids[i]) + ",";
        for (const double v : grid.values(cells.ids[i]))
            text += shortestNumber(v) + ",";
        text += std::to_string(cell.battles());
        if (cells.showsCut)
            text += "," + std::to_string(cell.cutBattles());
        for (const Quantity q : kQuantities) {
            const auto e = cell.tally().estimate(q);
            text += "," + (e ? shortestNumber(e->value) : "");
            text += "," + (e && e->ci ? shortestNumber(e->ci->low) : "");
            text += "," + (e && e->ci ? shortestNumber(e->ci->high) : "");
        }
        text += "\n";
    }
    return text;
}

nlohmann::ordered_json sweepCellFigures(const SweepGrid& grid, std::uint64_t c, const RunSummary& summary)
{
    Json cell;
    cell["cell"] = c;
    Json values;
    const auto v = grid.values(c);
    for (std::size_t a = 0; a < v.size(); ++a)
        values[grid.axes()[a].parameter.name] = v[a];
    cell["values"] = values;
    cell["scenario"] = scenarioToJson(grid.scenario(c));
    cell["battles"] = summary.battles();
    cell["totals"] = summary.totalsJson();
    cell["averages"] = summary.averagesJson();
    cell["end_reasons"] = summary.endReasonsJson();
    return cell;
}

std::string sweepCellJson(const SweepGrid& grid, const SweepCells& cells, const SweepDocumentHeader& header)
{
    const BatchOptions& options = *header.options;
    const std::uint32_t runSeed = header.runSeed;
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
    doc["cell_range"] = {header.cellRange.first, header.cellRange.second};
    for (const auto& [key, value] : header.extraKeys.items())
        doc[key] = value;
    Json list = Json::array();
    for (std::size_t i = 0; i < cells.ids.size(); ++i) {
        const RunSummary& summary = cells.summaries[i];
        Json cell = sweepCellFigures(grid, cells.ids[i], summary);
        cell["state"] = summary.stateJson();
        if (!header.targetMet.empty())
            cell["target_met"] = header.targetMet[i] != 0;
        if (!header.heatmapValues.empty())
            cell["heatmap_values"] = header.heatmapValues[i];
        list.push_back(cell);
    }
    doc["cells"] = list;
    return doc.dump(2) + "\n";
}

