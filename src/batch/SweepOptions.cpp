#include "batch/SweepOptions.h"

#include "batch/SweepOutput.h"

#include "experiments/HeatMap.h"
#include "experiments/NumberParse.h"

#include <CLI/CLI.hpp>

#include <string_view>

CLI::App* addSweepCommand(CLI::App& app, RunOptions& run, SweepOptions& o)
{
    CLI::App* sweep = app.add_subcommand(
        "sweep", "play every combination of the --vary values as a cell of --battles battles on the same seeds");
    sweep->add_option("--vary", o.varyTexts,
                      "NAME=FROM:TO:COUNT or NAME=V1,V2,...; up to three, the last changing fastest. NAME is "
                      "object.x, object.y, zrk-m.x, zrk-m.y, zrk-s.x, zrk-s.y, fighter-base.x, fighter-base.y, "
                      "bomber-base.x, bomber-base.y, airfield.x, airfield.y, life-object, life-radar, life-zrk-m, "
                      "life-zrk-s, life-airfield or a model parameter of zarnik-batch --help")
        ->type_name("NAME=VALUES")
        ->required();
    sweep->add_option("--heatmap", o.heatmapPath, "draw --heatmap-of over the cells as a PNG or SVG picture")
        ->type_name("FILE.png|FILE.svg");
    sweep->add_option("--heatmap-of", o.heatmapOfText, "the QUANTITY the picture shows (default share.raid_spent)")
        ->type_name("QUANTITY");
    addRecordsOption(*sweep, o);
    sweep->add_option("--cells", o.cellsText,
                      "play only cells A..B-1 of the sweep (cells numbered from 0, the last --vary changing "
                      "fastest), so that a sweep can be split into shards and put together with merge")
        ->type_name("A:B");
    addRunOptions(*sweep, run,
                  {RunOption::Battles, RunOption::Seed, RunOption::Scenario, RunOption::Speed, RunOption::MaxSteps,
                   RunOption::Json, RunOption::Csv, RunOption::Until, RunOption::SaveScenario, RunOption::Resume});
    sweep->footer("--battles battles are played in each cell, on the same seeds in every cell; --until applies to "
                  "each cell on its own. Standard output is the cell table; --csv FILE writes it as a tidy table, "
                  "one row a cell; --json FILE writes the base scenario, the varied values and every cell's "
                  "scenario and statistics; --save-scenario FILE writes the base scenario.");
    return sweep;
}

std::optional<std::string> checkSweepOptions(const GivenOptions& given, const RunOptions& run, SweepOptions& o)
{
    if (run.saveScenarioPath)
        for (const char* name : {"--heatmap", "--heatmap-of", "--records"})
            if (given.count(name) > 0)
                return std::string("--save-scenario: ") + name +
                       " cannot be given (saving the scenario plays no battle and writes only FILE)";
    try {
        for (const auto& v : o.varyTexts)
            o.varies.push_back(parseSweepAxis(v));
        const SweepGrid grid(run.scenario, o.varies);
        if (o.heatmapPath && grid.axes().size() > 2)
            return "--heatmap: a picture shows one or two varied names, not three";
    } catch (const SweepError& e) {
        return std::string("--vary: ") + e.what();
    }
    if (auto wrong = wrongRecordsOption(run, o))
        return wrong;
    if (o.heatmapPath &&
        ((run.jsonPath && *run.jsonPath == *o.heatmapPath) || (run.csvPath && *run.csvPath == *o.heatmapPath)))
        return "--heatmap: '" + *o.heatmapPath + "' is already the " +
               (run.jsonPath && *run.jsonPath == *o.heatmapPath ? "--json" : "--csv") + " file";
    if (!o.cellsText.empty()) {
        const SweepGrid grid(run.scenario, o.varies);
        const auto colon = o.cellsText.find(':');
        const std::string_view all(o.cellsText);
        const long long count = static_cast<long long>(grid.cellCount());
        const auto first = colon == std::string::npos ? std::nullopt : parseWholeNumber(all.substr(0, colon), 0, count);
        const auto end = colon == std::string::npos ? std::nullopt : parseWholeNumber(all.substr(colon + 1), 0, count);
        if (!first || !end || *first >= *end)
            return "--cells: expected A:B with whole numbers 0 <= A < B <= " + std::to_string(count) +
                   " (the sweep has " + std::to_string(count) + " cells), got '" + o.cellsText + "'";
        o.cells = {static_cast<std::uint64_t>(*first), static_cast<std::uint64_t>(*end)};
        if (o.heatmapPath)
            return "--heatmap: a shard of the cells draws no picture; merge the shards, then draw";
    }
    if (o.heatmapPath && !imageFormatOf(*o.heatmapPath))
        return "--heatmap: '" + *o.heatmapPath + "' must end in .png or .svg";
    if (!o.heatmapOfText.empty()) {
        const auto q = quantityFromName(o.heatmapOfText);
        if (!q)
            return "--heatmap-of: unknown QUANTITY '" + o.heatmapOfText + "'";
        if (!o.heatmapPath)
            return "--heatmap-of: chooses what --heatmap FILE draws, and no --heatmap is given";
        o.heatmapOf = *q;
    }
    return std::nullopt;
}
