#include "batch/RunOptions.h"

#include "batch/OptionHelpers.h"
#include "experiments/NumberParse.h"
#include "experiments/Quantity.h"
#include "model/ParameterTable.h"

#include <CLI/CLI.hpp>

#include <algorithm>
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

// The options that set a scenario's positions ("--zrk-m") and lives
// ("--life-zrk-m").
std::string positionOption(const ScenarioPosition& unit) { return std::string("--") + unit.name; }
std::string lifeOption(const ScenarioLife& unit) { return std::string("--life-") + unit.name; }

void addScenarioOptions(CLI::App& app, RunOptions& o)
{
    const std::string lifeRange = "from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX);
    for (const auto& unit : kScenarioPositions)
        addPosition(app, positionOption(unit), o.scenario.*unit.member, unit.what);
    for (std::size_t i = 0; i < std::size(kScenarioLives); ++i)
        addWholeNumber(app, lifeOption(kScenarioLives[i]), o.scenario.lives[i], INT_MIN, INT_MAX,
                       std::string("life of the ") + kScenarioLives[i].what + ", " + lifeRange + " (default " +
                           std::to_string(o.scenario.lives[i]) + ")")
            ->type_name("V");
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

// A positive decimal number.
bool parseHalfWidth(const std::string& text, double& value)
{
    const auto number = parseDecimalNumber(text, 1e300);
    if (!number || !(*number > 0.0))
        return false;
    value = *number;
    return true;
}

// QUANTITY=HALFWIDTH of --until.
PrecisionTarget parseUntil(const std::string& until)
{
    const auto equals = until.find('=');
    const auto quantity = quantityFromName(until.substr(0, equals == std::string::npos ? until.size() : equals));
    PrecisionTarget target;
    if (!quantity)
        throw CLI::ValidationError("--until: '" + until + "' does not start with a QUANTITY (" + quantityNameList() +
                                   ")");
    if (equals == std::string::npos || !parseHalfWidth(until.substr(equals + 1), target.halfWidth))
        throw CLI::ValidationError("--until: '" + until + "' is not QUANTITY=HALFWIDTH with a HALFWIDTH above 0");
    target.quantity = *quantity;
    return target;
}

void addRunOption(CLI::App& app, RunOptions& o, RunOption option)
{
    switch (option) {
    case RunOption::Battles:
        addWholeNumber(app, "--battles", o.battles, 0, kMaxBattles,
                       "number of battles in the run, 0.." + std::to_string(kMaxBattles) + " (default 10)");
        return;
    case RunOption::Seed:
        addWholeNumber(app, "--seed", o.seed, 0, UINT32_MAX,
                       "run seed, 0.." + std::to_string(UINT32_MAX) +
                           "; without it the calendar second is used and printed on standard error")
            ->type_name("S");
        return;
    case RunOption::Scenario:
        addScenarioOptions(app, o);
        app.add_option("--scenario", o.scenarioPath,
                       "read the positions, lives and model from a scenario file or a result document written by "
                       "--json; options given on the command line override its values")
            ->type_name("FILE");
        // Appended, so that --set given both before and after a command's
        // name counts in the order typed.
        app.add_option_function<std::vector<std::string>>(
               "--set",
               [&o](const std::vector<std::string>& sets) {
                   o.modelSettings.insert(o.modelSettings.end(), sets.begin(), sets.end());
               },
               "set the model parameter NAME (listed in zarnik-batch --help) to VALUE, on top of --scenario; may "
               "be given many times")
            ->type_name("NAME=VALUE")
            ->type_size(1)
            ->allow_extra_args(false);
        return;
    case RunOption::SaveScenario:
        app.add_option("--save-scenario", o.saveScenarioPath,
                       "write the scenario the options describe to FILE as a scenario file and exit")
            ->type_name("FILE");
        return;
    case RunOption::Speed:
        addWholeNumber(app, "--delay", o.delayMs, 0, kMaxDelayMs,
                       "milliseconds to sleep after every step, 0.." + std::to_string(kMaxDelayMs) + " (default 0)")
            ->type_name("MS");
        addRunOption(app, o, RunOption::Jobs);
        return;
    case RunOption::Jobs:
        addWholeNumber(app, "--jobs", o.jobs, 1, kMaxJobs,
                       "threads that play battles at once, 1.." + std::to_string(kMaxJobs) +
                           " (default: the number of hardware threads, here " +
                           std::to_string(RunOptions::defaultJobs()) + "); the output is the same for any number")
            ->type_name("J");
        return;
    case RunOption::MaxSteps:
        addWholeNumber(app, "--max-steps", o.maxSteps, 1, kMaxMaxSteps,
                       "cut a battle that is still going after N steps, 1.." + std::to_string(kMaxMaxSteps) +
                           " (default: no limit): it writes no end line, counts in none of the end reasons, and its "
                           "record has end reason \"cut\" and its duration so far. Needed with huge lives or far "
                           "bases, where one battle may take hours or years of steps");
        return;
    case RunOption::FirstBattle:
        addWholeNumber(app, "--first-battle", o.firstBattle, 0, kMaxFirstBattle,
                       "index of the first battle, 0.." + std::to_string(kMaxFirstBattle) +
                           " (default 0): battles K..K+N-1 are played and seeded as in one run from 0, so that a run "
                           "can be split into shards")
            ->type_name("K");
        return;
    case RunOption::StatsOnly:
        app.add_flag("--stats-only", o.statsOnly, "print only the statistics block on standard output");
        return;
    case RunOption::Json:
        app.add_option("--json", o.jsonPath,
                       "write the scenario, every battle's record, the totals and the averages with their 95% "
                       "confidence intervals as one JSON document to FILE (\"-\": standard output, and no log there)")
            ->type_name("FILE");
        return;
    case RunOption::Csv:
        app.add_option("--csv", o.csvPath,
                       "write every battle's record as CSV with a header row to FILE (\"-\": standard output, and no "
                       "log there)")
            ->type_name("FILE");
        return;
    case RunOption::Until:
        app.add_option_function<std::string>(
               "--until", [&o](const std::string& text) { o.until = parseUntil(text); },
               "play battles in index order until the 95% interval of QUANTITY is at most +-HALFWIDTH, "
               "deciding every 100 battles; --battles is then the most that may be played")
            ->type_name("QUANTITY=HALFWIDTH");
        return;
    case RunOption::Summary:
        app.add_flag("--summary", o.summary, "after the statistics, print every quantity with its 95% interval");
        return;
    case RunOption::Resume:
        app.add_option("--resume", o.resumePath,
                       "go on with the run whose completed battles an interrupt kept in FILE.partial: play the rest, "
                       "write the complete results and remove the partial files. Other options may be left out (the "
                       "partial file holds them); given, they must be those of the interrupted run, but for --jobs "
                       "and --delay")
            ->type_name("FILE.partial");
        return;
    }
}

}  // namespace

unsigned RunOptions::defaultJobs()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

bool RunOptions::printsLog() const
{
    if (statsOnly)
        return false;
    return !(jsonPath && *jsonPath == kStandardOutputPath) && !(csvPath && *csvPath == kStandardOutputPath);
}

void addRunOptions(CLI::App& app, RunOptions& o, std::initializer_list<RunOption> which)
{
    for (const RunOption option : which)
        addRunOption(app, o, option);
}

std::size_t GivenOptions::count(const std::string& name) const
{
    std::size_t n = 0;
    for (const CLI::App* app : {&program_, command_})
        if (app) {
            const auto& options = app->get_options([&name](const CLI::Option* o) { return o->check_name(name); });
            for (const CLI::Option* o : options)
                n += o->count();
        }
    return n;
}

std::optional<std::string> conflictBetweenOutputs(const RunOptions& o)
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

std::optional<std::string> completeRunOptions(const GivenOptions& given, RunOptions& o)
{
    if (o.saveScenarioPath) {
        // Saving a scenario plays no battle, so an output of battles would
        // silently stay unwritten.
        for (const char* name : {"--json", "--csv", "--stats-only", "--summary", "--until"})
            if (given.count(name) > 0)
                return std::string("--save-scenario: ") + name +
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
            if (given.count(positionOption(unit)) > 0)
                merged.*unit.member = o.scenario.*unit.member;
        for (std::size_t i = 0; i < std::size(kScenarioLives); ++i)
            if (given.count(lifeOption(kScenarioLives[i])) > 0)
                merged.lives[i] = o.scenario.lives[i];
        o.scenario = merged;
    }
    for (const std::string& set : o.modelSettings)
        if (auto wrong = setModelParameter(set, o.scenario.model))
            return wrong;
    return std::nullopt;
}
