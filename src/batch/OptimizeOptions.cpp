#include "batch/OptimizeOptions.h"

#include "batch/BatchOptions.h"
#include "batch/RunOptions.h"
#include "batch/ExperimentOutput.h"
#include "experiments/DesignError.h"
#include "experiments/NumberParse.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <string_view>

namespace {

// Half the map's extent on each axis, in map units: a position named
// without a range is sought on the map.
constexpr double kMapHalfWidth = 500.0;
constexpr double kMapHalfHeight = 420.0;

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The range a name is sought over when --over gives none: a model
// parameter's own bounds, the map for a position; a life has none.
std::optional<std::pair<double, double>> ownBounds(const SweepParameter& p)
{
    if (p.model)
        return std::pair{p.model->minimum, p.model->maximum};
    if (p.isLife())
        return std::nullopt;
    const double half = p.axis == 'x' ? kMapHalfWidth : kMapHalfHeight;
    return std::pair{-half, half};
}

bool isWhole(const SweepParameter& p) { return p.isLife() || (p.model && p.model->integer); }

// COUNT values evenly spaced from low to high, both included; for a whole
// parameter the whole numbers nearest to them, each once.
std::vector<double> gridValues(const SweepParameter& p, double low, double high, std::uint64_t count)
{
    std::vector<double> values;
    for (std::uint64_t i = 0; i < count; ++i) {
        double v = i + 1 == count ? high : low + (high - low) * static_cast<double>(i) / static_cast<double>(count - 1);
        if (isWhole(p))
            v = std::round(v);
        if (values.empty() || values.back() != v)
            values.push_back(v);
    }
    return values;
}

// One name of --over ("zrk-m.x" or "zrk-m.x=-200:200[:9]") as an axis of
// the grid. Throws SweepError with a one-line message.
SweepAxis overAxis(const std::string& text)
{
    const auto equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const auto parameter = sweepParameterFromName(name);
    if (!parameter)
        parseSweepAxis(name + "=0");  // throws the message of an unknown name, with its nearest one
    double low = 0.0, high = 0.0;
    std::uint64_t count = kOptimizeDefaultCount;
    if (equals == std::string::npos) {
        const auto bounds = ownBounds(*parameter);
        if (!bounds)
            throw SweepError(name + ": a life has no bounds of its own; give its range as " + name + "=LOW:HIGH");
        low = bounds->first;
        high = bounds->second;
    } else {
        const std::string range = text.substr(equals + 1);
        const auto parts = splitAt(range, ':');
        const auto from = parts.size() >= 2 ? parseDecimalNumber(parts[0], 1e300) : std::nullopt;
        const auto to = parts.size() >= 2 ? parseDecimalNumber(parts[1], 1e300) : std::nullopt;
        const auto n = parts.size() == 3 ? parseWholeNumber(parts[2], 2, kMaxOptimizeCount)
                                         : std::optional<long long>(static_cast<long long>(count));
        if (parts.size() > 3 || !from || !to || !n)
            throw SweepError(name + ": '" + range + "' is not LOW:HIGH or LOW:HIGH:COUNT with two numbers and a COUNT from 2 to " +
                             std::to_string(kMaxOptimizeCount));
        low = *from;
        high = *to;
        count = static_cast<std::uint64_t>(*n);
        if (!(low < high))
            throw SweepError(name + ": the range " + range + " is empty: LOW must lie below HIGH");
    }
    if (isWhole(*parameter)) {
        // The whole numbers of the range, at most COUNT of them.
        const double first = std::ceil(low), last = std::floor(high);
        if (first > last)
            throw SweepError(name + ": the range " + shortestNumber(low) + ":" + shortestNumber(high) +
                             " holds no whole number");
        low = first;
        high = last;
        if (last - first + 1.0 < static_cast<double>(count))
            count = static_cast<std::uint64_t>(last - first + 1.0);
    }
    std::string values;
    for (const double v : count < 2 ? std::vector<double>{low} : gridValues(*parameter, low, high, count))
        values += (values.empty() ? "" : ",") + shortestNumber(v);
    // The sweep's own reading checks each value against the name's range.
    return parseSweepAxis(name + "=" + values);
}

}  // namespace

CLI::App* addOptimizeCommand(CLI::App& app, RunOptions& run, OptimizeOptions& o)
{
    CLI::App* optimize = app.add_subcommand(
        "optimize", "find the values of --over that give the best QUANTITY within a budget of battles, by racing "
                    "the points of a grid on the same battle seeds");
    optimize
        ->add_option("--over", o.over,
                     "NAME, NAME=LOW:HIGH or NAME=LOW:HIGH:COUNT, several separated by commas or given again; up to "
                     "three names (the names of sweep --vary). Each is tried at COUNT evenly spaced values from "
                     "LOW to HIGH (COUNT 2.." + std::to_string(kMaxOptimizeCount) + ", default " +
                         std::to_string(kOptimizeDefaultCount) +
                         "; whole numbers for a life or a whole parameter); without a range a model parameter "
                         "spans its own range, a position the map (x -500..500, y -420..420), and a life needs one")
        ->type_name("NAME[=LOW:HIGH[:COUNT]]")
        ->type_size(1)
        ->allow_extra_args(false)
        ->required();
    CLI::Option* maximize =
        optimize->add_option("--maximize", o.maximize, "the QUANTITY to make as large as possible")->type_name("QUANTITY");
    CLI::Option* minimize =
        optimize->add_option("--minimize", o.minimize, "the QUANTITY to make as small as possible")->type_name("QUANTITY");
    maximize->excludes(minimize);
    optimize
        ->add_option_function<std::string>(
            "--budget",
            [&o](const std::string& value) {
                const auto parsed = parseWholeNumber(value, 1, kMaxOptimizeBudget);
                if (!parsed)
                    throw CLI::ValidationError(
                        expectedButGot("--budget", wholeNumberExpectation(1, kMaxOptimizeBudget), value));
                o.budget = *parsed;
            },
            "the most battles to play in all, 1.." + std::to_string(kMaxOptimizeBudget) +
                "; every point of the grid needs " + std::to_string(RaceSettings{}.firstReplicates) +
                " for the first round")
        ->type_name("BATTLES")
        ->required();
    addRunOptions(*optimize, run,
                  {RunOption::Seed, RunOption::Scenario, RunOption::Speed, RunOption::MaxSteps, RunOption::Json,
                   RunOption::Csv, RunOption::Resume});
    optimize->footer(
        "Every point of the grid plays battles 0, 1, 2, ... of the run seed (the same battles for every point). "
        "After a first round of " +
        std::to_string(RaceSettings{}.firstReplicates) + " battles each, the best point so far is set against "
        "every other by a paired t test over their common battles, Holm-corrected; the points worse at the 95% "
        "level leave the race, and the others play " +
        std::to_string(RaceSettings{}.roundReplicates) +
        " battles more per round until one is left or the budget is spent. Standard output is the table of every "
        "point: its battles, its mean and its adjusted p against the best; the best point with the 95% interval "
        "of its quantity, and the points that a paired test over all their common battles (Holm over all points) "
        "cannot tell from it at 95%. --csv FILE writes one row per point, --json FILE all of it with every "
        "battle's value. Takes the run options --seed, --jobs, --delay, --max-steps and the base scenario "
        "(--scenario, the positions, lives and --set).");
    return optimize;
}

std::optional<std::string> checkOptimizeOptions(const Scenario& base, OptimizeOptions& o)
{
    const bool maximize = !o.maximize.empty();
    if (!maximize && o.minimize.empty())
        return std::string("optimize: give the QUANTITY to optimise as --maximize QUANTITY or --minimize QUANTITY");
    const std::string& quantity = maximize ? o.maximize : o.minimize;
    const auto q = quantityFromName(quantity);
    if (!q)
        return std::string(maximize ? "--maximize" : "--minimize") + ": unknown QUANTITY '" + quantity + "' (" +
               quantityNameList() + ")";
    o.quantity = *q;
    o.goal = maximize ? Goal::Maximize : Goal::Minimize;
    o.axes.clear();
    try {
        for (const std::string& given : o.over)
            for (const std::string& part : splitAt(given, ','))
                o.axes.push_back(overAxis(part));
        const SweepGrid grid(base, o.axes);
        if (grid.cellCount() > kMaxOptimizeCandidates)
            return "--over: the grid has " + std::to_string(grid.cellCount()) + " points, more than " +
                   std::to_string(kMaxOptimizeCandidates) + "; give fewer values";
        if (grid.cellCount() < 2)
            return std::string("--over: the grid has one point only; give a range with two values or more");
        checkRaceSettings(static_cast<std::size_t>(grid.cellCount()), raceSettings(o));
    } catch (const SweepError& e) {
        return std::string("--over: ") + e.what();
    } catch (const BudgetTooSmallError& e) {
        return std::string("--budget: ") + e.what();
    }
    return std::nullopt;
}

RaceSettings raceSettings(const OptimizeOptions& o)
{
    RaceSettings s;
    s.goal = o.goal;
    s.budget = static_cast<std::uint64_t>(o.budget);
    return s;
}

nlohmann::ordered_json optimizeOptionsJson(const OptimizeOptions& o)
{
    nlohmann::ordered_json axes = nlohmann::ordered_json::array();
    for (const auto& a : o.axes)
        axes.push_back({{"name", a.parameter.name}, {"values", a.values}});
    return {{"over", axes},
            {"goal", o.goal == Goal::Maximize ? "maximize" : "minimize"},
            {"quantity", quantityName(o.quantity)},
            {"budget", o.budget}};
}

OptimizeOptions optimizeOptionsFromJson(const nlohmann::ordered_json& j)
{
    OptimizeOptions o;
    for (const auto& axis : j.at("over")) {
        const auto parameter = sweepParameterFromName(axis.at("name").get<std::string>());
        if (!parameter)
            throw std::invalid_argument("unknown name " + axis.at("name").dump() + " in over");
        // Read as --over's values are, so that a changed file cannot set a
        // value outside its name's range.
        std::string values;
        for (const double v : axis.at("values").get<std::vector<double>>())
            values += (values.empty() ? "" : ",") + shortestNumber(v);
        o.axes.push_back(parseSweepAxis(parameter->name + "=" + values));
    }
    const std::string goal = j.at("goal").get<std::string>();
    if (goal != "maximize" && goal != "minimize")
        throw std::invalid_argument("goal is neither maximize nor minimize");
    o.goal = goal == "maximize" ? Goal::Maximize : Goal::Minimize;
    const auto q = quantityFromName(j.at("quantity").get<std::string>());
    if (!q)
        throw std::invalid_argument("unknown quantity " + j.at("quantity").dump());
    o.quantity = *q;
    (o.goal == Goal::Maximize ? o.maximize : o.minimize) = quantityName(o.quantity);
    o.budget = j.at("budget").get<long long>();
    if (o.budget < 1 || o.budget > kMaxOptimizeBudget)
        throw std::invalid_argument("budget out of range");
    return o;
}
