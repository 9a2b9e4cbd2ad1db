#include "batch/BatchOptions.h"

#include "batch/ScreenCommand.h"

#include "experiments/NumberParse.h"
#include "experiments/HeatMap.h"
#include "model/ParameterTable.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <string_view>
#include <thread>

namespace {

// "X,Y" with two decimal numbers within kScenarioCoordinateLimit, z = 0.
bool parsePoint(const std::string& text, Point3& point)
{
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    const std::string_view all(text);
    const auto x = parseDecimalNumber(all.substr(0, comma), kScenarioCoordinateLimit);
    const auto y = parseDecimalNumber(all.substr(comma + 1), kScenarioCoordinateLimit);
    if (!x || !y)
        return false;
    point = {*x, *y, 0.0};
    return true;
}

void addPosition(CLI::App& app, const std::string& name, Point3& target, const std::string& what)
{
    app.add_option_function<std::string>(
           name,
           [name, &target](const std::string& value) {
               if (!parsePoint(value, target))
                   throw CLI::ValidationError(
                       expectedButGot(name, "a position X,Y of two decimal numbers from -100000 to 100000", value));
           },
           what + " as map coordinates X,Y, each from -100000 to 100000 (default " + std::to_string(static_cast<int>(target.x)) + "," +
               std::to_string(static_cast<int>(target.y)) + ")")
        ->type_name("X,Y");
}

template <typename T>
void assignWhole(T& target, long long value)
{
    target = static_cast<T>(value);
}

template <typename T>
void assignWhole(std::optional<T>& target, long long value)
{
    target = static_cast<T>(value);
}

// An integer option read as decimal within [min, max]; its help names the
// range.
template <typename T>
CLI::Option* addWholeNumber(CLI::App& app, const std::string& name, T& target, long long min, long long max,
                            const std::string& what)
{
    return app
        .add_option_function<std::string>(
            name,
            [name, &target, min, max](const std::string& value) {
                const auto parsed = parseWholeNumber(value, min, max);
                if (!parsed)
                    throw CLI::ValidationError(expectedButGot(name, wholeNumberExpectation(min, max), value));
                assignWhole(target, *parsed);
            },
            what)
        ->type_name("N");
}

// Two outputs cannot share standard output or one file; wrong combinations
// are reported like any other wrong input.
std::optional<std::string> conflictBetweenOutputs(const BatchOptions& o)
{
    if (o.jsonPath && o.jsonPath->empty())
        return "--json: the file name is empty";
    if (o.csvPath && o.csvPath->empty())
        return "--csv: the file name is empty";
    const bool jsonToStdout = o.jsonPath && *o.jsonPath == kStandardOutputPath;
    const bool csvToStdout = o.csvPath && *o.csvPath == kStandardOutputPath;
    if (jsonToStdout && csvToStdout)
        return "--csv: standard output is already taken by --json";
    if (o.statsOnly && (jsonToStdout || csvToStdout))
        return std::string("--stats-only: standard output is already taken by ") + (jsonToStdout ? "--json" : "--csv");
    if (o.jsonPath && o.csvPath && !jsonToStdout && *o.jsonPath == *o.csvPath)
        return "--csv: '" + *o.csvPath + "' is already the --json file";
    return std::nullopt;
}

// The options that set a scenario's positions ("--zrk-m") and lives
// ("--life-zrk-m").
std::string positionOption(const ScenarioPosition& unit) { return std::string("--") + unit.name; }
std::string lifeOption(const ScenarioLife& unit) { return std::string("--life-") + unit.name; }

// The first of the scenario's options that the command line gives, in the
// order of the help.
std::optional<std::string> givenScenarioOption(const CLI::App& app)
{
    for (const auto& unit : kScenarioPositions)
        if (app.count(positionOption(unit)) > 0)
            return positionOption(unit);
    for (const auto& unit : kScenarioLives)
        if (app.count(lifeOption(unit)) > 0)
            return lifeOption(unit);
    if (app.count("--set") > 0)
        return std::string("--set");
    return std::nullopt;
}

// "NAME=VALUE" of --set into the model; the one-line message of wrong input.
std::optional<std::string> setModelParameter(const std::string& text, ModelParameters& model)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return expectedButGot("--set", "NAME=VALUE with the NAME of a model parameter", text);
    const std::string name = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    const ModelParameter* p = findModelParameter(name);
    if (!p)
        return "--set: " + unknownParameterText(name);
    const auto number = parseDecimalNumber(value, 1e300);
    if (!number || !p->allows(*number))
        return expectedButGot("--set " + name, p->rangeText(), value);
    p->set(model, *number);
    return std::nullopt;
}

// The model parameters as the help lists them: one line each.
std::string parameterHelp()
{
    std::string text = "Model parameters (--set NAME=VALUE, sweep --vary NAME=..., the \"model\" object of a "
                       "scenario file), each with its default and its range:\n";
    for (const ModelParameter& p : modelParameters()) {
        text += "  " + std::string(p.name) + " = " + p.format(p.defaultValue());
        if (*p.unit)
            text += std::string(" ") + p.unit;
        text += " (" + p.format(p.minimum) + ".." + p.format(p.maximum) + "): " + p.meaning + "\n";
    }
    return text;
}

// A positive decimal number.
bool parseHalfWidth(const std::string& text, double& value)
{
    const auto number = parseDecimalNumber(text, 1e300);
    if (!number || !(*number > 0.0))
        return false;
    value = *number;
    return true;
}

// The options of the experiments: the scenario file under the command line,
// the precision target, the sweep's names and picture, what compare allows.
// Returns the one-line message of wrong input.
std::optional<std::string> completeExperimentOptions(const CLI::App& app, BatchOptions& o, const std::string& until,
                                                     const std::vector<std::string>& varies,
                                                     const std::string& heatmapOf, const std::string& cells, const std::vector<std::string>& sets)
{
    using Command = BatchOptions::Command;
    if (o.command == Command::Compare) {
        if (const auto name = givenScenarioOption(app))
            return "compare: " + *name + " cannot be given: the scenarios are the files A and B";
        for (const char* name : {"--scenario", "--save-scenario", "--csv", "--first-battle", "--stats-only", "--summary"})
            if (app.count(name) > 0)
                return std::string("compare: ") + name + " cannot be given (compare takes --battles, --seed, --jobs, "
                                                         "--json, --chart, --until and --delay)";
        if (o.chartPath && !imageFormatOf(*o.chartPath))
            return "--chart: '" + *o.chartPath + "' must end in .png or .svg";
    }
    if (o.command == Command::Merge) {
        for (const char* name : {"--scenario", "--save-scenario", "--first-battle", "--summary", "--until", "--delay",
                                 "--battles", "--seed", "--max-steps", "--resume"})
            if (app.count(name) > 0)
                return std::string("merge: ") + name + " cannot be given (merge takes --json, --csv, --stats-only "
                                                        "and --allow-gaps)";
        if (const auto name = givenScenarioOption(app))
            return "merge: " + *name + " cannot be given: the scenario is that of the files";
    }
    if (o.command == Command::Sweep) {
        for (const char* name : {"--first-battle", "--stats-only", "--summary"})
            if (app.count(name) > 0)
                return std::string("sweep: ") + name + " cannot be given (the cell table is the summary)";
    }

    if (o.saveScenarioPath) {
        // Saving a scenario plays no battle, so an output of battles would
        // silently stay unwritten.
        const bool given[] = {app.count("--json") > 0, app.count("--csv") > 0, app.count("--stats-only") > 0,
                              app.count("--summary") > 0, app.count("--until") > 0, o.heatmapPath.has_value(),
                              !heatmapOf.empty()};
        const char* names[] = {"--json", "--csv", "--stats-only", "--summary", "--until", "--heatmap", "--heatmap-of"};
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (given[i])
                return std::string("--save-scenario: ") + names[i] +
                       " cannot be given (saving the scenario plays no battle and writes only FILE)";
    }

    if (o.scenarioPath) {
        Scenario file;
        try {
            file = readScenarioFile(*o.scenarioPath);
        } catch (const ScenarioFileError& e) {
            return std::string("--scenario: ") + e.what();
        }
        // The file's values, then the command line's on top; --set comes
        // after.
        Scenario merged = file;
        for (const auto& unit : kScenarioPositions)
            if (app.count(positionOption(unit)) > 0)
                merged.*unit.member = o.scenario.*unit.member;
        for (std::size_t i = 0; i < std::size(kScenarioLives); ++i)
            if (app.count(lifeOption(kScenarioLives[i])) > 0)
                merged.lives[i] = o.scenario.lives[i];
        o.scenario = merged;
    }
    for (const std::string& set : sets)
        if (auto wrong = setModelParameter(set, o.scenario.model))
            return wrong;

    if (!until.empty()) {
        const auto equals = until.find('=');
        const auto quantity = quantityFromName(until.substr(0, equals == std::string::npos ? until.size() : equals));
        PrecisionTarget target;
        if (!quantity)
            return "--until: '" + until + "' does not start with a QUANTITY (share.radar, share.object, share.defence, "
                                          "share.raid, mean.duration, mean.bombs_on_object, mean.raid_planes_downed, "
                                          "mean.defence_planes_downed)";
        if (equals == std::string::npos || !parseHalfWidth(until.substr(equals + 1), target.halfWidth))
            return "--until: '" + until + "' is not QUANTITY=HALFWIDTH with a HALFWIDTH above 0";
        target.quantity = *quantity;
        o.until = target;
    }

    if (o.command == Command::Sweep) {
        try {
            for (const auto& v : varies)
                o.varies.push_back(parseSweepAxis(v));
            const SweepGrid grid(o.scenario, o.varies);
            if (o.heatmapPath && grid.axes().size() > 2)
                return "--heatmap: a picture shows one or two varied names, not three";
        } catch (const SweepError& e) {
            return std::string("--vary: ") + e.what();
        }
        if (o.heatmapPath && ((o.jsonPath && *o.jsonPath == *o.heatmapPath) || (o.csvPath && *o.csvPath == *o.heatmapPath)))
            return "--heatmap: '" + *o.heatmapPath + "' is already the " +
                   (o.jsonPath && *o.jsonPath == *o.heatmapPath ? "--json" : "--csv") + " file";
        if (!cells.empty()) {
            const SweepGrid grid(o.scenario, o.varies);
            const auto colon = cells.find(':');
            const std::string_view all(cells);
            const long long count = static_cast<long long>(grid.cellCount());
            const auto first = colon == std::string::npos ? std::nullopt : parseWholeNumber(all.substr(0, colon), 0, count);
            const auto end = colon == std::string::npos ? std::nullopt : parseWholeNumber(all.substr(colon + 1), 0, count);
            if (!first || !end || *first >= *end)
                return "--cells: expected A:B with whole numbers 0 <= A < B <= " + std::to_string(count) +
                       " (the sweep has " + std::to_string(count) + " cells), got '" + cells + "'";
            o.cells = {static_cast<std::uint64_t>(*first), static_cast<std::uint64_t>(*end)};
            if (o.heatmapPath)
                return "--heatmap: a shard of the cells draws no picture; merge the shards, then draw";
        }
        if (o.heatmapPath && !imageFormatOf(*o.heatmapPath))
            return "--heatmap: '" + *o.heatmapPath + "' must end in .png or .svg";
        if (!heatmapOf.empty()) {
            const auto q = quantityFromName(heatmapOf);
            if (!q)
                return "--heatmap-of: unknown QUANTITY '" + heatmapOf + "'";
            if (!o.heatmapPath)
                return "--heatmap-of: chooses what --heatmap FILE draws, and no --heatmap is given";
            o.heatmapOf = *q;
        }
    }
    return std::nullopt;
}

}  // namespace

unsigned BatchOptions::defaultJobs()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

bool BatchOptions::printsLog() const
{
    if (statsOnly)
        return false;
    return !(jsonPath && *jsonPath == kStandardOutputPath) && !(csvPath && *csvPath == kStandardOutputPath);
}

std::optional<int> parseBatchOptions(int argc, const char* const* argv, BatchOptions& o, std::ostream& out,
                                     std::ostream& err)
{
    CLI::App app{"Plays air-defence battles without a window and prints their event log and statistics."};
    app.name("zarnik-batch");

    const std::string lifeRange = "from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX);
    addWholeNumber(app, "--battles", o.battles, 0, kMaxBattles,
                   "number of battles in the run, 0.." + std::to_string(kMaxBattles) + " (default 10)");
    addWholeNumber(app, "--seed", o.seed, 0, UINT32_MAX,
                   "run seed, 0.." + std::to_string(UINT32_MAX) +
                       "; without it the calendar second is used and printed on standard error")
        ->type_name("S");
    for (const auto& unit : kScenarioPositions)
        addPosition(app, positionOption(unit), o.scenario.*unit.member, unit.what);
    for (std::size_t i = 0; i < std::size(kScenarioLives); ++i)
        addWholeNumber(app, lifeOption(kScenarioLives[i]), o.scenario.lives[i], INT_MIN, INT_MAX,
                       std::string("life of the ") + kScenarioLives[i].what + ", " + lifeRange + " (default " +
                           std::to_string(o.scenario.lives[i]) + ")")
            ->type_name("V");
    addWholeNumber(app, "--delay", o.delayMs, 0, kMaxDelayMs,
                   "milliseconds to sleep after every step, 0.." + std::to_string(kMaxDelayMs) + " (default 0)")
        ->type_name("MS");
    addWholeNumber(app, "--jobs", o.jobs, 1, kMaxJobs,
                   "threads that play battles at once, 1.." + std::to_string(kMaxJobs) +
                       " (default: the number of hardware threads, here " + std::to_string(BatchOptions::defaultJobs()) +
                       "); the output is the same for any number")
        ->type_name("J");
    addWholeNumber(app, "--first-battle", o.firstBattle, 0, kMaxFirstBattle,
                   "index of the first battle, 0.." + std::to_string(kMaxFirstBattle) +
                       " (default 0): battles K..K+N-1 are played and seeded as in one run from 0, so that a run "
                       "can be split into shards")
        ->type_name("K");
    addWholeNumber(app, "--max-steps", o.maxSteps, 1, kMaxMaxSteps,
                   "cut a battle that is still going after N steps, 1.." + std::to_string(kMaxMaxSteps) +
                       " (default: no limit): it writes no end line, counts in none of the end reasons, and its "
                       "record has end reason \"cut\" and its duration so far. Needed with huge lives or far "
                       "bases, where one battle may take hours or years of steps");
    app.add_flag("--stats-only", o.statsOnly, "print only the statistics block on standard output");
    app.add_option("--json", o.jsonPath,
                   "write the scenario, every battle's record, the totals and the averages with their 95% "
                   "confidence intervals as one JSON document to FILE (\"-\": standard output, and no log there)")
        ->type_name("FILE");
    app.add_option("--csv", o.csvPath,
                   "write every battle's record as CSV with a header row to FILE (\"-\": standard output, and no "
                   "log there)")
        ->type_name("FILE");
    app.add_option("--scenario", o.scenarioPath,
                   "read the positions, lives and model from a scenario file or a result document written by --json; "
                   "options given on the command line override its values")
        ->type_name("FILE");
    std::vector<std::string> sets;
    app.add_option("--set", sets,
                   "set the model parameter NAME (listed below) to VALUE, on top of --scenario; may be given "
                   "many times")
        ->type_name("NAME=VALUE")
        ->type_size(1)
        ->allow_extra_args(false);
    app.add_option("--save-scenario", o.saveScenarioPath,
                   "write the scenario the options describe to FILE as a scenario file and exit")
        ->type_name("FILE");
    std::string until;
    app.add_option("--until", until,
                   "play battles in index order until the 95% interval of QUANTITY is at most +-HALFWIDTH, "
                   "deciding every 100 battles; --battles is then the most that may be played")
        ->type_name("QUANTITY=HALFWIDTH");
    app.add_flag("--summary", o.summary, "after the statistics, print every quantity with its 95% interval");

    CLI::App* sweep = app.add_subcommand(
        "sweep", "play every combination of the --vary values as a cell of --battles battles on the same seeds");
    sweep->fallthrough();
    std::vector<std::string> varies;
    sweep->add_option("--vary", varies,
                      "NAME=FROM:TO:COUNT or NAME=V1,V2,...; up to three, the last changing fastest. NAME is "
                      "object.x, object.y, zrk-m.x, zrk-m.y, zrk-s.x, zrk-s.y, fighter-base.x, fighter-base.y, "
                      "bomber-base.x, bomber-base.y, airfield.x, airfield.y, life-object, life-radar, life-zrk-m, "
                      "life-zrk-s, life-airfield or a model parameter of zarnik-batch --help")
        ->type_name("NAME=VALUES")
        ->required();
    sweep->add_option("--heatmap", o.heatmapPath, "draw --heatmap-of over the cells as a PNG or SVG picture")
        ->type_name("FILE.png|FILE.svg");
    std::string heatmapOf;
    sweep->add_option("--heatmap-of", heatmapOf, "the QUANTITY the picture shows (default share.raid)")
        ->type_name("QUANTITY");
    std::string cells;
    sweep->add_option("--cells", cells,
                      "play only cells A..B-1 of the sweep (cells numbered from 0, the last --vary changing "
                      "fastest), so that a sweep can be split into shards and put together with merge")
        ->type_name("A:B");
    sweep->footer("The run options of zarnik-batch apply (--battles per cell, --seed, the positions and lives of "
                  "the base scenario, --scenario, --jobs, --delay, --until for each cell on its own). Standard "
                  "output is the cell table; --csv FILE writes it as a tidy table, one row a cell; --json FILE "
                  "writes the base scenario, the varied values and every cell's scenario and statistics.");
    CLI::App* compare = app.add_subcommand(
        "compare", "play scenario files A and B on the same battle seeds and show the paired differences B - A");
    compare->fallthrough();
    compare->add_option("files", o.compareFiles, "scenario files or result documents A and B")
        ->expected(2)
        ->required()
        ->type_name("A B");
    compare->add_option("--chart", o.chartPath,
                        "draw every quantity's difference B - A with its 95% interval around 0 as a PNG or SVG "
                        "picture (a forest plot)")
        ->type_name("FILE.png|FILE.svg");
    compare->footer("Takes --battles, --seed, --jobs, --delay, --json FILE (all of the comparison as one JSON "
                    "document), --chart FILE and --until QUANTITY=HALFWIDTH (on the difference B - A).");
    CLI::App* merge = app.add_subcommand(
        "merge", "put the result documents of the shards of one run or one sweep (written by --json) together");
    merge->fallthrough();
    merge->add_option("files", o.mergeFiles, "result documents written by --json")->required()->type_name("FILE...");
    merge->add_flag("--allow-gaps", o.allowGaps,
                    "accept shards that leave battles (or cells) out, and say which ranges are missing");
    merge->footer("Prints what one run of the shards' union would: the statistics block (for a sweep, the cell "
                  "table); --json FILE and --csv FILE write that run's documents, byte for byte as the unsharded "
                  "run writes them. Shards of different scenarios, run seeds, sweeps or format versions, and "
                  "shards whose battles overlap, are refused.");
    CLI::App* screen = addScreenCommand(app, o.screen);
    CLI::App* optimize = addOptimizeCommand(app, o.optimize);
    app.add_option("--resume", o.resumePath,
                   "go on with the run whose completed battles an interrupt kept in FILE.partial: play the rest, "
                   "write the complete results and remove the partial files. Other options may be left out (the "
                   "partial file holds them); given, they must be those of the interrupted run, but for --jobs and --delay")
        ->type_name("FILE.partial");
    app.require_subcommand(0, 1);

    app.footer(
        parameterHelp() +
        "\n"
        "A result file is written beside its target and replaces it only when the run completes; a symbolic link "
        "is followed, and a device or FIFO is written in place when the run completes.\n"
        "\n"
        "Ctrl-C, SIGTERM or SIGHUP stops the run: no new battle starts, the statistics of the battles completed so "
        "far are printed and no file is replaced.\n"
        "\n"
        "With --max-steps, standard error tells after the statistics how many battles were cut.\n"
        "\n"
        "Exit status:\n"
        "  0    the run completed and every output was written\n"
        "  1    an output could not be written at the end of the run\n"
        "  2    wrong input or an unwritable output, found before any battle\n"
        "  130  stopped by Ctrl-C (SIGINT)\n"
        "  143  stopped by SIGTERM\n"
        "  129  stopped by SIGHUP\n"
        "  141  standard output or a result was a pipe that its reader closed");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        for (char& c : message)
            if (c == '\n')
                c = ' ';
        err << "zarnik-batch: " << message << '\n';
        return 2;
    }
    if (auto conflict = conflictBetweenOutputs(o)) {
        err << "zarnik-batch: " << *conflict << '\n';
        return 2;
    }
    if (sweep->parsed())
        o.command = BatchOptions::Command::Sweep;
    if (compare->parsed())
        o.command = BatchOptions::Command::Compare;
    if (merge->parsed())
        o.command = BatchOptions::Command::Merge;
    if (optimize->parsed())
        o.command = BatchOptions::Command::Optimize;
    if (o.resumePath) {
        // Only the interrupted run's own options may come with --resume;
        // what they are is known once the partial file is read.
        if (o.command == BatchOptions::Command::Merge || o.saveScenarioPath) {
            err << "zarnik-batch: --resume: goes on with a run, a sweep or a comparison only\n";
            return 2;
        }
        for (const CLI::Option* option : app.get_options()) {
            const std::string name = option->get_name();
            if (option->count() > 0 && name != "--resume" && name != "--jobs" && name != "--delay")
                o.resumeWithOptions = true;
        }
        o.delayGiven = app.count("--delay") > 0;
        if (sweep->parsed() || compare->parsed() || screen->parsed() || optimize->parsed())
            o.resumeWithOptions = true;
        if (!o.resumeWithOptions)
            return std::nullopt;
    }
    auto wrong = completeExperimentOptions(app, o, until, varies, heatmapOf, cells, sets);
    if (!wrong && screen->parsed())
        wrong = checkScreenOptions(app, o);
    if (!wrong && optimize->parsed())
        wrong = checkOptimizeOptions(app, o.scenario, o.optimize);
    if (wrong) {
        err << "zarnik-batch: " << *wrong << '\n';
        return 2;
    }
    return std::nullopt;
}

