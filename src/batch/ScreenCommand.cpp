/*
 * Ranks the factors of a battle scenario by their effect on one quantity, using a Morris or a
 * Sobol design. Option texts are first completed into numbers and factor ranges. playScreen then
 * draws the design from the run seed, plays the same battle seeds at every design point, and
 * gathers each point's summary and per-battle values in a ScreenProgress. A complete run is ranked
 * once and goes from there to the table, CSV, JSON and chart. An interrupted run is written as a
 * partial file instead, which resumeScreenIfItsPartial turns back into options and progress before
 * it calls playScreen again. The design is redrawn and never read back, so seed, factors and
 * method settings must be identical each time.
 */
#include "batch/ScreenCommand.h"

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "batch/ExperimentOutput.h"
#include "batch/InterruptFlag.h"
#include "batch/JsonRecordWriter.h"
#include "batch/PartialResult.h"
#include "batch/ProgressLine.h"
#include "batch/ResultDocument.h"
#include "batch/RunSession.h"
#include "batch/RunSummary.h"
#include "experiments/DesignError.h"
#include "experiments/JsonText.h"
#include "experiments/NumberParse.h"
#include "experiments/Screening.h"
#include "experiments/SobolIndices.h"
#include "experiments/TornadoChart.h"
#include "model/ParameterTable.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <iostream>
#include <limits>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// Goes into both draws of the Sobol design and into the JSON result. It is not among the kept
// options, so a resumed run takes whatever value stands here.
constexpr std::size_t kBootstrapSamples = 500;

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// These words are also what completeScreen accepts for --method; a partial file stores them and
// the resume feeds them back through that check, so the two places must agree.
const char* methodName(ScreenMethod m) { return m == ScreenMethod::Morris ? "morris" : "sobol"; }

// Whether the parameter takes whole numbers only (a life or an integer
// model parameter); a design value between two of them is rounded.
bool takesWholeNumbers(const SweepParameter& p) { return p.isLife() || (p.model && p.model->integer); }

// The unit of a factor as its CSV column names it: "s", "map_units_per_s";
// empty for a count or a share.
std::string unitSuffix(const SweepParameter& p)
{
    // A parameter without a model entry is either a life, which has no unit, or a scenario
    // coordinate.
    std::string unit = p.model ? p.model->unit : p.isLife() ? "" : "map units";
    std::string suffix;
    // Makes the unit fit for a column name: "map units/s" becomes "map_units_per_s", and the
    // return below puts the joining underscore in front.
    for (const char c : unit)
        suffix += c == ' ' ? std::string("_") : c == '/' ? std::string("_per_") : std::string(1, c);
    return suffix.empty() ? "" : "_" + suffix;
}

// Why `v` cannot be an end of the factor's range; nullopt when it can.
std::optional<std::string> boundProblem(const SweepParameter& p, double v)
{
    // A model parameter brings its own bounds and its own wording for them; the two other kinds
    // are checked against fixed limits here.
    if (p.model) {
        if (!p.model->allows(v))
            return p.model->rangeText();
    } else if (p.isLife()) {
        // The truncation test refuses 2.5 and also NaN, which is unequal to itself. An infinity
        // passes that test but fails the limits of int.
        if (std::trunc(v) != v || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return "a whole number from -2147483648 to 2147483647";
    } else if (!(std::fabs(v) <= kScenarioCoordinateLimit)) {
        // Reached for NaN as well, because the comparison above is negated. The text spells the
        // limit out, so it has to change together with kScenarioCoordinateLimit.
        return "a number from -100000 to 100000";
    }
    return std::nullopt;
}

// "NAME=LOW:HIGH"; the one-line message of wrong input.
std::optional<std::string> parseFactor(const std::string& text, ScreenFactor& factor)
{
    // Splits at the first equals sign, so a further one ends up in the range text and not in the
    // name.
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return expectedButGot("--factor", "NAME=LOW:HIGH", text);
    const std::string name = text.substr(0, equals);
    const std::string range = text.substr(equals + 1);
    const auto parameter = sweepParameterFromName(name);
    if (!parameter) {
        // A name close to a model parameter gets the message made for those; any other gets the
        // list of names built below.
        if (nearestModelParameter(name))
            return "--factor: " + unknownParameterText(name);
        // Lists only the names that are not model parameters; the message refers to --help for the
        // rest.
        std::string known;
        for (const auto& p : sweepParameters())
            if (!p.model)
                known += (known.empty() ? "" : ", ") + p.name;
        return "--factor: unknown name '" + name + "' (known: " + known + ", and every model parameter of --help)";
    }
    // Splitting at a colon leaves minus signs free for the numbers: "-5:5" gives -5 and 5.
    const auto colon = range.find(':');
    const std::string_view all(range);
    // Without a colon both ends stay empty, so a missing separator and an unreadable number end in
    // the same message.
    const auto low = colon == std::string::npos ? std::nullopt : parseDecimalNumber(all.substr(0, colon), 1e300);
    const auto high = colon == std::string::npos ? std::nullopt : parseDecimalNumber(all.substr(colon + 1), 1e300);
    if (!low || !high)
        return expectedButGot("--factor " + name, "LOW:HIGH with two decimal numbers", range);
    // Compares the parsed numbers, not their texts, so "1:1.0" counts as empty too.
    if (*low == *high)
        return "--factor " + name + ": the range " + range + " is empty (LOW must be below HIGH)";
    if (*low > *high)
        return "--factor " + name + ": the range " + range + " is reversed (LOW must be below HIGH)";
    // The low end is tested first, and only the first end out of bounds is reported.
    for (const double v : {*low, *high})
        if (auto problem = boundProblem(*parameter, v))
            return "--factor " + name + ": " + decimalNumber(v) + " is not " + *problem;
    // Written only after every check has passed, so a refused text leaves the caller's factor as
    // it was.
    factor = {*parameter, *low, *high};
    return std::nullopt;
}

// Goes through text with 12 significant digits and back, which drops the rounding error of a
// multiplication in the last binary digits. The longest such text, with sign, point and exponent,
// fits the buffer. Printing and reading use the same locale, so they agree on the decimal point.
double roundedTo12Digits(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", v);
    return std::strtod(text, nullptr);
}

// Every model parameter from (1 - s) to (1 + s) times its base value,
// clipped to its bounds; a whole-number parameter's ends are rounded
// outward. Where that leaves no range (a value of 0), a whole-number
// parameter goes one step either way, a real one over its whole bounds.
std::vector<ScreenFactor> defaultFactors(const Scenario& base)
{
    std::vector<ScreenFactor> factors;
    for (const ModelParameter& p : modelParameters()) {
        const double v = p.value(base.model);
        // Minimum and maximum are needed because a negative value swaps the two products: with a
        // share of 0.5, -2 gives -1 and -3, and the low end must be -3.
        double low = std::min(v * (1.0 - kDefaultRangeShare), v * (1.0 + kDefaultRangeShare));
        double high = std::max(v * (1.0 - kDefaultRangeShare), v * (1.0 + kDefaultRangeShare));
        if (p.integer) {
            // Outward rounding keeps the whole share inside the range: a value of 3 with a share
            // of 0.5 spans 1.5 to 4.5 and becomes 1 to 5.
            low = std::floor(low);
            high = std::ceil(high);
        } else {
            // 0.2 * 1.5 is 0.30000000000000004: the ends as a person would write them.
            low = roundedTo12Digits(low);
            high = roundedTo12Digits(high);
        }
        // Clipping comes after the rounding, so a rounded end cannot lie outside the parameter's
        // bounds.
        low = std::clamp(low, p.minimum, p.maximum);
        high = std::clamp(high, p.minimum, p.maximum);
        // Also reached when clipping has pushed both ends onto the same bound. A whole-number 0
        // with a minimum of 0 gets 0 to 1, since the step down is cut off at the bound.
        if (!(low < high)) {
            low = p.integer ? std::max(v - 1.0, p.minimum) : p.minimum;
            high = p.integer ? std::min(v + 1.0, p.maximum) : p.maximum;
        }
        // The lookup result is used without a test, so every name in modelParameters() must be one
        // that sweepParameterFromName knows.
        factors.push_back({*sweepParameterFromName(p.name), low, high});
    }
    return factors;
}

// Reduces the factors to the name and ends that the design code takes. The order is kept, and the
// rest of the code depends on it: coordinate i of a design point belongs to factors[i].
std::vector<ScreeningFactor> screeningFactors(const std::vector<ScreenFactor>& factors)
{
    std::vector<ScreeningFactor> list;
    for (const auto& f : factors)
        list.push_back({f.parameter.name, f.low, f.high});
    return list;
}

// The design points, in the factors' units as the design draws them.
std::vector<std::vector<double>> designPoints(const ScreenOptions& s, std::uint32_t seed)
{
    // rankFactors draws the same design again for the analysis. Both must pass the same settings
    // in the same order, or the responses would be matched with points that were never played.
    const auto factors = screeningFactors(s.factors);
    if (s.method == ScreenMethod::Morris)
        return morrisDesign(factors, {s.levels, s.trajectories, seed}).points;
    return sobolDesign(factors, {s.rows, kBootstrapSamples, seed}).points;
}

// The value a point plays for factor i: a whole number for a parameter
// that takes no other.
double playedValue(const ScreenFactor& f, double designValue)
{
    // Halves go away from zero: 2.5 plays as 3 and -2.5 as -3. Only the played and reported value
    // is rounded; the analysis works on the design, which keeps its unrounded points.
    return takesWholeNumbers(f.parameter) ? std::round(designValue) : designValue;
}

// Works on a copy, so the base stays unchanged for the other points, and whatever is not a factor
// keeps its base value. The point needs at least one coordinate for each factor.
Scenario pointScenario(const Scenario& base, const std::vector<ScreenFactor>& factors, const std::vector<double>& point)
{
    Scenario s = base;
    for (std::size_t i = 0; i < factors.size(); ++i)
        factors[i].parameter.apply(s, playedValue(factors[i], point[i]));
    return s;
}

// A factor as the partial file keeps it, read back by parseFactor.
std::string factorText(const ScreenFactor& f)
{
    // Built from the parsed numbers and not from the user's text, so a range typed as 0.50:1 and
    // one typed as 0.5:1.0 compare equal when a run is resumed.
    return f.parameter.name + "=" + decimalNumber(f.low) + ":" + decimalNumber(f.high);
}

// Stores the completed values and not the option texts, so a run that left --levels out matches
// one that named the default. The settings of the method not in use are stored too, but the resume
// reads only those of the chosen method.
Json screenOptionsJson(const ScreenOptions& s)
{
    Json j;
    Json factors = Json::array();
    for (const auto& f : s.factors)
        factors.push_back(factorText(f));
    j["factors"] = factors;
    j["quantity"] = quantityName(s.quantity);
    j["method"] = methodName(s.method);
    j["levels"] = s.levels;
    j["trajectories"] = s.trajectories;
    j["rows"] = s.rows;
    return j;
}

// The whole-number settings of the methods, as the options take them.
std::optional<std::string> parseCount(const std::string& option, const std::string& text, long long min, long long max,
                                      std::size_t& target)
{
    // An empty text means the option was not given: the target keeps the default it already holds.
    if (text.empty())
        return std::nullopt;
    const auto n = parseWholeNumber(text, min, max);
    if (!n)
        return expectedButGot(option, wholeNumberExpectation(min, max), text);
    // The cast is lossless for the callers here, which all ask for a minimum of 2.
    target = static_cast<std::size_t>(*n);
    return std::nullopt;
}

// Completes `s` from its texts against the base scenario; the one-line
// message of wrong input.
std::optional<std::string> completeScreen(ScreenOptions& s, const Scenario& base, long long battles)
{
    // The loop below appends, so without this a second call on the same options would report every
    // factor as given twice.
    s.factors.clear();
    for (const auto& text : s.factorTexts) {
        ScreenFactor f;
        if (auto wrong = parseFactor(text, f))
            return wrong;
        // Compared by the name of the parameter found. Two ranges for one parameter would both be
        // applied to the same scenario, and its value in the JSON points is stored under a single
        // name.
        for (const auto& other : s.factors)
            if (other.parameter.name == f.parameter.name)
                return "--factor: " + f.parameter.name + " is given twice";
        s.factors.push_back(f);
    }
    // The default ranges are computed from the base scenario's values, so the scenario must be
    // final before this function is called.
    if (s.factors.empty())
        s.factors = defaultFactors(base);
    if (!s.quantityText.empty()) {
        const auto q = quantityFromName(s.quantityText);
        if (!q)
            return "--quantity: unknown QUANTITY '" + s.quantityText + "' (" + quantityNameList() + ")";
        s.quantity = *q;
    }
    if (!s.methodText.empty() && s.methodText != "morris" && s.methodText != "sobol")
        return expectedButGot("--method", "morris or sobol", s.methodText);
    // An empty text chooses Morris; any other unknown word was refused just above.
    s.method = s.methodText == "sobol" ? ScreenMethod::Sobol : ScreenMethod::Morris;
    // Tests the texts and not the numbers, because the numbers always hold at least their
    // defaults. An option of the other method is thus refused rather than ignored.
    if (s.method == ScreenMethod::Morris && !s.rowsText.empty())
        return "--rows: sets the sample of --method sobol; Morris's design takes --levels and --trajectories";
    // When both Morris options are given, the message names --levels.
    if (s.method == ScreenMethod::Sobol && !(s.levelsText.empty() && s.trajectoriesText.empty()))
        return std::string(s.levelsText.empty() ? "--trajectories" : "--levels") +
               ": sets Morris's design; --method sobol takes --rows";
    if (auto wrong = parseCount("--levels", s.levelsText, 2, 1000, s.levels))
        return wrong;
    // parseCount checks the range only, so evenness is tested here, and the expectation is worded
    // with both conditions.
    if (s.levels % 2 != 0)
        return expectedButGot("--levels", "an even whole number from 2 to 1000", s.levelsText);
    if (auto wrong = parseCount("--trajectories", s.trajectoriesText, 2, 1000000, s.trajectories))
        return wrong;
    if (auto wrong = parseCount("--rows", s.rowsText, 2, 1000000, s.rows))
        return wrong;
    // Must come before the size check below, which divides by the number of battles.
    if (battles < 1)
        return "--battles: a screening plays at least 1 battle per design point, got " + std::to_string(battles);
    // The size of the design, worked out without drawing it: a budget too
    // big is refused at once.
    try {
        // Turns the exception of the design code into the one-line message that all other wrong
        // input gets.
        checkScreeningFactors(screeningFactors(s.factors));
    } catch (const ExperimentDesignError& e) {
        return std::string("screen: ") + e.what();
    }
    // A Morris trajectory has k + 1 points and a Sobol row has k + 2. With 3 factors, 10
    // trajectories make 40 points and 64 rows make 320. screenCsv uses the same group sizes to
    // number its rows.
    const std::uint64_t k = s.factors.size();
    const std::uint64_t groups = s.method == ScreenMethod::Morris ? s.trajectories : s.rows;
    const std::uint64_t perGroup = s.method == ScreenMethod::Morris ? k + 1 : k + 2;
    // Dividing the limit avoids a product that could overflow; for whole numbers, groups > limit /
    // perGroup holds exactly when groups * perGroup > limit.
    if (groups > kMaxScreeningPoints / perGroup)
        return "screen: " + std::to_string(groups) +
               (s.method == ScreenMethod::Morris ? " trajectories of " : " rows of ") + std::to_string(k) +
               " factors exceed the " + std::to_string(kMaxScreeningPoints) + " design points a screening may have";
    const std::uint64_t points = groups * perGroup;
    // The same division guards the number of battles, so playScreen can multiply points by battles
    // without overflow.
    if (points > kMaxScreenBattles / static_cast<unsigned long long>(battles))
        return "screen: " + std::to_string(points) + " design points of " + std::to_string(battles) +
               " battles exceed the " + std::to_string(kMaxScreenBattles) + " battles a screening may play";
    return std::nullopt;
}

// What the run has delivered: every point's summary and its quantity's
// per-battle values, battle by battle.
struct ScreenProgress {
    // Both vectors have one slot per design point, in design order. Slot p of each gains one
    // battle at a time, so summaries[p].battles() equals responses[p].size(); takeUp refuses a
    // file that breaks this.
    std::vector<RunSummary> summaries;
    std::vector<std::vector<double>> responses;
};

// The CSV: one row per design point.
std::string screenCsv(const ScreenOptions& s, std::uint32_t runSeed, const std::vector<std::vector<double>>& points,
                      const ScreenProgress& progress)
{
    // The heading and the rows below are built separately and must keep the same columns in the
    // same order. Sobol has one column more than Morris, for the matrix a point belongs to.
    std::string text = "point,";
    text += s.method == ScreenMethod::Morris ? "trajectory" : "row,matrix";
    text += ",run_seed";
    for (const auto& f : s.factors)
        text += "," + f.parameter.name + unitSuffix(f.parameter);
    text += ",battles";
    for (const Quantity q : kQuantities) {
        const std::string name = quantityName(q);
        text += "," + name + "," + name + ".low," + name + ".high";
    }
    text += "\n";
    const std::size_t perGroup = s.method == ScreenMethod::Morris ? s.factors.size() + 1 : s.factors.size() + 2;
    for (std::size_t p = 0; p < points.size(); ++p) {
        // Points of one trajectory or row stand next to each other, so the division gives the
        // group: with 3 factors in a Morris design, point 9 is in trajectory 2.
        text += std::to_string(p) + "," + std::to_string(p / perGroup);
        if (s.method == ScreenMethod::Sobol) {
            // Within a Sobol row the order is A, B, then one mixed point per factor, counted from
            // 1. With 3 factors a row has 5 points, and point 9 is the last of row 1: m is 4,
            // written as AB3.
            const std::size_t m = p % perGroup;
            text += "," + (m == 0 ? std::string("A") : m == 1 ? std::string("B") : "AB" + std::to_string(m - 1));
        }
        text += "," + std::to_string(runSeed);
        // Writes what was played, so a whole-number factor shows its rounded value and not the one
        // the design drew.
        for (std::size_t i = 0; i < s.factors.size(); ++i)
            text += "," + shortestNumber(playedValue(s.factors[i], points[p][i]));
        const RunSummary& summary = progress.summaries[p];
        text += "," + std::to_string(summary.battles());
        for (const Quantity q : kQuantities) {
            // A missing estimate or interval leaves empty cells, never fewer of them, so the
            // columns stay aligned.
            const auto e = summary.tally().estimate(q);
            text += "," + (e ? shortestNumber(e->value) : "");
            text += "," + (e && e->ci ? shortestNumber(e->ci->low) : "");
            text += "," + (e && e->ci ? shortestNumber(e->ci->high) : "");
        }
        text += "\n";
    }
    return text;
}

// One factor's line of the ranking, in every output.
struct RankedFactor {
    // Index into ScreenOptions::factors. The rank itself is not stored: it is the position in the
    // vector rankFactors returns.
    std::size_t factor = 0;
    double value = 0.0;  // mu* or the total index
    // Empty when there is no interval; the table then shows "-" and the JSON null.
    std::optional<Interval> interval;
    double signedMean = 0.0;  // Morris: mu; Sobol: the first-order index
    std::optional<Interval> signedInterval;
    double sigma = 0.0;  // Morris only
    // Left empty by both Sobol branches of rankFactors; the table has a column for it only with
    // Morris.
    std::optional<double> noise;
};

std::vector<RankedFactor> rankFactors(const ScreenOptions& s, std::uint32_t seed,
                                      const std::vector<std::vector<double>>& responses)
{
    // Needs the values of a finished run: one list per design point, in design order. The
    // interrupted path in playScreen returns before it gets here.
    const auto factors = screeningFactors(s.factors);
    std::vector<RankedFactor> ranked;
    // Of the two Sobol cases, the first asks whether all point means are equal: adjacent_find
    // looks for the first neighbouring pair that differs, so reaching the end, as with 2, 2, 2,
    // means the quantity never varied and the analysis is skipped.
    if (s.method == ScreenMethod::Morris) {
        const MorrisAnalysis a = analyseMorris(morrisDesign(factors, {s.levels, s.trajectories, seed}), responses);
        // The analysis gives its ranking as factor indices, largest effect first in the output,
        // while its effects stay in factor order; hence the lookup through i.
        for (const std::size_t i : a.ranking) {
            const FactorEffect& e = a.effects[i];
            ranked.push_back({i, e.muStar, e.muStarInterval, e.mu, e.muInterval, e.sigma, e.muStarNoise});
        }
    } else if (const auto means = replicateMeans(responses, responses.size());
               std::adjacent_find(means.begin(), means.end(), std::not_equal_to<>()) == means.end()) {
        // A quantity that never varied has no variance to share out: no
        // factor accounts for any of it.
        std::cerr << "zarnik-batch: screen: " << quantityName(s.quantity)
                  << " was the same at every design point: every index is 0" << std::endl;
        // With every index 0 there is nothing to sort by, so the factors keep the order in which
        // they were given.
        for (std::size_t i = 0; i < s.factors.size(); ++i)
            ranked.push_back({i, 0.0, Interval{0.0, 0.0}, 0.0, Interval{0.0, 0.0}, 0.0, std::nullopt});
    } else {
        const SobolAnalysis a = analyseSobol(sobolDesign(factors, {s.rows, kBootstrapSamples, seed}), responses);
        // The total index takes the place of mu* and the first-order index that of mu, so the
        // outputs can treat both methods alike; sigma and noise have no counterpart here.
        for (const std::size_t i : a.ranking) {
            const SobolIndex& e = a.indices[i];
            ranked.push_back({i, e.total, e.totalInterval, e.first, e.firstInterval, 0.0, std::nullopt});
        }
    }
    return ranked;
}

// Four significant digits, for the table only: 0.123456 is shown as 0.1235, while the JSON gets
// the unrounded number. Replacing tiny values also keeps a "-0" out of the table.
std::string effectText(double v)
{
    char text[32];
    // What is left of a sum of effects that cancel out is shown as the 0 it is.
    std::snprintf(text, sizeof text, "%.4g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return text;
}

// The dash stands for a missing interval, so the cell is never blank.
std::string intervalText(const std::optional<Interval>& ci)
{
    return ci ? "[" + effectText(ci->low) + ", " + effectText(ci->high) + "]" : "-";
}

// Used for the table and the chart's bars. It is for reading only: parseFactor expects a colon,
// which factorText writes.
std::string rangeText(const ScreenFactor& f) { return decimalNumber(f.low) + ".." + decimalNumber(f.high); }

// One description for both the table's title and the chart, so the two cannot disagree about the
// design.
std::string designWords(const ScreenOptions& s, std::size_t points, long long battles, std::uint32_t runSeed)
{
    std::string words = s.method == ScreenMethod::Morris
                            ? "Morris elementary effects, " + std::to_string(s.trajectories) + " trajectories, " +
                                  std::to_string(s.levels) + " levels"
                            : "Sobol indices, " + std::to_string(s.rows) + " rows";
    return words + ", " + std::to_string(s.factors.size()) + (s.factors.size() == 1 ? " factor, " : " factors, ") +
           std::to_string(points) +
           " design points of " + std::to_string(battles) + " battles, run seed " + std::to_string(runSeed);
}

std::vector<std::string> rankingTable(const ScreenOptions& s, const std::vector<RankedFactor>& ranked,
                                      const std::string& words)
{
    const bool morris = s.method == ScreenMethod::Morris;
    std::vector<std::vector<std::string>> rows;
    // The two headings both say "95% interval" twice; each belongs to the column on its left. The
    // cells below must follow this order.
    if (morris)
        rows.push_back({"rank", "factor", "range", "mu*", "95% interval", "mu", "95% interval", "sigma", "noise"});
    else
        rows.push_back({"rank", "factor", "range", "total", "95% interval", "first", "95% interval"});
    for (std::size_t r = 0; r < ranked.size(); ++r) {
        const RankedFactor& f = ranked[r];
        std::vector<std::string> row{std::to_string(r + 1), s.factors[f.factor].parameter.name,
                                     rangeText(s.factors[f.factor]), effectText(f.value), intervalText(f.interval),
                                     effectText(f.signedMean), intervalText(f.signedInterval)};
        // Fills the two extra columns of the Morris heading, so every row has as many cells as the
        // first one; the width computation relies on that.
        if (morris) {
            row.push_back(effectText(f.sigma));
            row.push_back(f.noise ? effectText(*f.noise) : "-");
        }
        rows.push_back(row);
    }
    // The heading row is always there, even without factors, so rows[0] exists. Its texts count
    // towards the widths like any other.
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    std::vector<std::string> lines{std::string(morris ? "mu*" : "total Sobol index") + " of " +
                                       quantityName(s.quantity) + " by factor (" + words + ")"};
    for (const auto& row : rows) {
        std::string line;
        // Each column gets two blanks more than its widest cell, except the last, which is not
        // padded so that lines do not end in blanks.
        for (std::size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? padded(row[i], widths[i] + 2) : row[i];
        lines.push_back(line);
    }
    if (morris)
        lines.push_back("mu*: mean size of the factor's effect over its whole range, in units of " +
                        std::string(quantityName(s.quantity)) +
                        "; mu: its signed mean; sigma: spread of the effects (curvature or interaction); noise: the "
                        "mu* the battles' noise alone would give");
    else
        lines.push_back("total: share of the variance of " + std::string(quantityName(s.quantity)) +
                        " due to the factor with all its interactions; first: due to it alone");
    return lines;
}

// The document: the design, its points with their results, and (when
// complete) the ranking.
Json screenDocument(const BatchOptions& o, std::uint32_t runSeed, const std::vector<std::vector<double>>& points,
                    const ScreenProgress& progress, const std::vector<RankedFactor>* ranked, bool keepState)
{
    // Serves two purposes. A finished run passes its ranking and keepState false. An interrupted
    // one passes no ranking and keepState true, which adds what takeUp needs to go on.
    const ScreenOptions& s = o.screen;
    Json doc;
    doc["format_version"] = kResultFormatVersion;
    doc["command"] = "screen";
    doc["scenario"] = scenarioToJson(o.scenario);
    doc["run_seed"] = runSeed;
    doc["battles"] = o.battles;
    // Null stands for no limit, which the options express as 0 or less.
    doc["max_steps"] = o.maxSteps > 0 ? Json(o.maxSteps) : Json(nullptr);
    doc["quantity"] = quantityName(s.quantity);
    doc["method"] = methodName(s.method);
    if (s.method == ScreenMethod::Morris) {
        doc["levels"] = s.levels;
        doc["trajectories"] = s.trajectories;
    } else {
        doc["rows"] = s.rows;
        doc["bootstrap_samples"] = kBootstrapSamples;
    }
    Json factors = Json::array();
    // Each factor becomes a JSON object because its list holds only pairs that begin with a text.
    // The ends are the limits of the design, before any rounding to whole numbers.
    for (const auto& f : s.factors)
        factors.push_back({{"name", f.parameter.name},
                           {"unit", f.parameter.model ? f.parameter.model->unit : f.parameter.isLife() ? "life" : "map units"},
                           {"low", f.low},
                           {"high", f.high}});
    doc["factors"] = factors;
    if (ranked) {
        Json list = Json::array();
        for (const RankedFactor& f : *ranked) {
            // Two numbers in braces become an array [low, high]; a missing interval becomes null,
            // so the key is present either way.
            auto interval = [](const std::optional<Interval>& ci) {
                return ci ? Json{ci->low, ci->high} : Json(nullptr);
            };
            Json entry{{"factor", s.factors[f.factor].parameter.name}};
            if (s.method == ScreenMethod::Morris) {
                entry["mu_star"] = f.value;
                entry["mu_star_ci"] = interval(f.interval);
                entry["mu"] = f.signedMean;
                entry["mu_ci"] = interval(f.signedInterval);
                entry["sigma"] = f.sigma;
                entry["mu_star_noise"] = f.noise ? Json(*f.noise) : Json(nullptr);
            } else {
                entry["total"] = f.value;
                entry["total_ci"] = interval(f.interval);
                entry["first"] = f.signedMean;
                entry["first_ci"] = interval(f.signedInterval);
            }
            list.push_back(entry);
        }
        doc["ranking"] = list;
    }
    Json list = Json::array();
    for (std::size_t p = 0; p < points.size(); ++p) {
        const RunSummary& summary = progress.summaries[p];
        // An early interruption can leave points without a battle. Leaving them out is enough for
        // takeUp, whose slots start empty and are then expected to hold 0 battles.
        if (keepState && summary.battles() == 0)
            continue;
        Json point{{"point", p}};
        Json values;
        for (std::size_t i = 0; i < s.factors.size(); ++i)
            values[s.factors[i].parameter.name] = playedValue(s.factors[i], points[p][i]);
        point["values"] = values;
        point["battles"] = summary.battles();
        point["averages"] = summary.averagesJson();
        point["end_reasons"] = summary.endReasonsJson();
        if (keepState) {
            // The summary's state lets later battles be added to it, and the single values are
            // needed for the ranking; averages alone would allow neither.
            point["state"] = summary.stateJson();
            point["responses"] = progress.responses[p];
        }
        list.push_back(point);
    }
    doc["points"] = list;
    return doc;
}

// The options that go into the partial file, the picture's path among them.
Json keptOptions(const BatchOptions& o, std::uint32_t runSeed)
{
    // The screening keeps the picture's path in its own options, while the shared code writes the
    // one in BatchOptions. It is moved over on a copy here, and the resume moves it back.
    BatchOptions withChart = o;
    withChart.chartPath = o.screen.chartPath;
    Json j = resumeOptionsJson(withChart, runSeed);
    j["screen"] = screenOptionsJson(o.screen);
    return j;
}

// Takes up what an interrupted run had delivered; the number of battles.
std::uint64_t takeUp(const Json& doc, std::size_t pointCount, long long battles, ScreenProgress& progress)
{
    // Cannot overflow, since completeScreen has already bounded this product for the same options.
    const std::uint64_t total = static_cast<std::uint64_t>(pointCount) * static_cast<std::uint64_t>(battles);
    const std::uint64_t done = wholeAt(doc.at("partial"), "jobs_done", 0, total);
    // Without this mark a second entry for a point would silently replace the first.
    std::vector<char> seen(pointCount, 0);
    for (const auto& point : doc.at("points")) {
        const std::uint64_t p = wholeAt(point, "point", 0, pointCount - 1);
        if (seen[p])
            throw std::invalid_argument("point " + std::to_string(p) + " comes twice");
        seen[p] = 1;
        // Catches errors of both readings to add the number of the point, as the inner message
        // alone would not tell which entry is broken.
        try {
            progress.summaries[p] = RunSummary::fromStateJson(point.at("state"));
            progress.responses[p] = point.at("responses").get<std::vector<double>>();
        } catch (const std::exception& e) {
            throw std::invalid_argument("point " + std::to_string(p) + ": its \"state\" or \"responses\" cannot be read (" +
                                        e.what() + ")");
        }
    }
    // Battle k of every point is delivered before battle k + 1 of any.
    for (std::size_t p = 0; p < pointCount; ++p) {
        // The first done % pointCount points are one battle ahead. With 10 points and 23 battles
        // done, points 0 to 2 hold 3 battles and points 3 to 9 hold 2.
        const std::uint64_t expected = done / pointCount + (p < done % pointCount ? 1 : 0);
        if (progress.summaries[p].battles() != expected || progress.responses[p].size() != expected)
            throw std::invalid_argument("point " + std::to_string(p) + " holds " +
                                        std::to_string(progress.responses[p].size()) + " battles, not the " +
                                        std::to_string(expected) + " that " + std::to_string(done) +
                                        " battles done leave it");
        // One NaN or infinity would spread into every mean taken over the point.
        for (const double y : progress.responses[p])
            if (!std::isfinite(y))
                throw std::invalid_argument("point " + std::to_string(p) + " holds a value that is not a number");
    }
    // Since delivered jobs are a gapless run from 0, this count is also the number of the first
    // job still to play.
    return done;
}

// Whether the file at `path` is a screening's partial file.
bool isScreenPartial(const Json& doc)
{
    // Each test guards the next, as reading a missing key of a constant document is not allowed. A
    // "command" that is not text makes value() throw, which readScreenPartial catches.
    return doc.is_object() && doc.contains("partial") && doc["partial"].is_object() &&
           doc["partial"].value("command", "") == "screen";
}

std::optional<Json> readScreenPartial(const std::string& path)
{
    // Any failure, be it a missing file, broken JSON or another command's document, gives the same
    // empty result. Neither caller treats that as an error: the removal skips the file, and the
    // resume reports that it is not a screening's.
    try {
        const std::string text = readJsonFileText(path, "partial file");
        checkJsonText(text);
        Json doc = Json::parse(text);
        if (isScreenPartial(doc))
            return doc;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// After a complete run: the partial files that an interrupted screening
// with these targets left, and the one it was resumed from.
void removeScreenPartials(const BatchOptions& o, const std::string& resumedFrom)
{
    namespace fs = std::filesystem;
    // The chart's path is not looked at, because only the JSON and CSV targets are used to find
    // partial files.
    for (const auto& target : {o.jsonPath, o.csvPath}) {
        if (!target || *target == kStandardOutputPath)
            continue;
        const std::string partial = partialPathOf(*target);
        // The file resumed from is removed at the end, whatever targets it names.
        if (partial == resumedFrom)
            continue;
        const auto doc = readScreenPartial(partial);
        if (!doc)
            continue;
        // Only a partial file that names this target is this run's to remove.
        const Json& kept = (*doc)["partial"]["options"];
        for (const char* key : {"json", "csv"}) {
            if (!kept.contains(key) || !kept[key].is_string())
                continue;
            // A relative path in a partial file counts from the directory of that file, not from
            // the current one.
            fs::path keptPath(kept[key].get<std::string>());
            if (keptPath.is_relative())
                keptPath = fs::path(partial).parent_path() / keptPath;
            // Compares spellings after making both absolute, so "a.json" and "x/../a.json" match.
            // Symbolic links are not resolved.
            if (fs::absolute(keptPath).lexically_normal() == fs::absolute(*target).lexically_normal()) {
                ::unlink(partial.c_str());
                break;
            }
        }
    }
    if (!resumedFrom.empty())
        ::unlink(resumedFrom.c_str());
}

int playScreen(const BatchOptions& o, const Json* resumed)
{
    // Lives until the function returns, because the reference to its flag is read throughout the
    // run.
    const InterruptScope interruptible;
    const std::atomic<bool>& interrupt = interruptible.flag();
    const ScreenOptions& s = o.screen;

    // The outputs are opened before any battle is played, so a target that cannot be written ends
    // the run at once and not after hours. The option names are the keys used to fetch the streams
    // later.
    ResultSet results;
    results.add("--json", o.jsonPath);
    results.add("--csv", o.csvPath);
    results.add("--chart", s.chartPath);
    if (!results.open(o.printsLog()))
        return openFailedStatus();

    // Chosen once for everything: the design, the battle seeds, the ranking and the outputs must
    // all see the same number.
    const std::uint32_t runSeed = chooseRunSeed(o);
    const auto points = designPoints(s, runSeed);
    const std::size_t pointCount = points.size();
    const auto perPoint = static_cast<std::uint64_t>(o.battles);
    const std::uint64_t total = pointCount * perPoint;
    // All slots exist from the start, because takeUp and deliver write to them by index.
    ScreenProgress progress{std::vector<RunSummary>(pointCount), std::vector<std::vector<double>>(pointCount)};

    std::uint64_t done = 0;
    if (resumed) {
        // A failure may leave progress half filled, which does no harm as the run ends here
        // without using it.
        try {
            done = takeUp(*resumed, pointCount, o.battles, progress);
        } catch (const std::exception& e) {
            std::cerr << "zarnik-batch: --resume: " << *o.resumePath << ": " << e.what() << std::endl;
            results.discard();
            return kExitWrongInput;
        }
    }

    // Job j is battle j / P of point j % P: battle k of every point, then
    // battle k + 1, every point on the run's battle seeds.
    const std::atomic<int> stepDelay{o.delayMs};
    // The signal sets the interrupt flag; deliver and tick pass it on to this one, which both the
    // scheduler and the battles being played watch.
    std::atomic<bool> halt{false};
    ProgressLine line(stderr, ::isatty(STDERR_FILENO) == 1, total);
    std::uint64_t delivered = done;
    auto play = [&](std::uint64_t j) {
        // With 40 points, job 85 is battle 2 of point 5. The seed depends on k and not on p, so
        // differences between points come from the factors and not from other luck.
        const std::uint64_t p = j % pointCount, k = j / pointCount;
        BattleOutcome outcome =
            playBattle(pointScenario(o.scenario, s.factors, points[p]), runSeed, k, false, halt, o.maxSteps, &stepDelay);
        // The battle was played as number k; the job number is put in its place so that deliver
        // can work out the point from it.
        outcome.index = j;
        return outcome;
    };
    // Takes no lock and appends in the order it is called, so it relies on being called for one
    // battle at a time and in job order. The counts that takeUp expects rest on that order.
    auto deliver = [&](BattleOutcome& outcome) {
        if (interrupt.load())
            halt = true;
        ++delivered;
        line.update(delivered);
        const std::uint64_t p = outcome.index % pointCount;
        progress.summaries[p].add(outcome.record);
        progress.responses[p].push_back(battleValue(s.quantity, outcome.record));
    };
    // Does the same check of the flag without a delivery, so an interrupt need not wait for a
    // battle to finish.
    auto tick = [&] {
        if (interrupt.load())
            halt = true;
        line.update(delivered);
    };
    line.draw();
    BattleScheduler scheduler(o.jobs);
    // Jobs below done came from the partial file and are not played again; adding them makes
    // played comparable with total.
    const std::uint64_t played = done + scheduler.run(done, total - done, play, deliver, tick, halt);
    InterruptFlag::enterCleanup();
    line.clear();

    // Only a halt leaves battles unplayed. The results are dropped, and the state is kept only if
    // the options give a place for a partial file.
    if (played < total) {
        results.discard();
        if (!partialPaths(o).empty()) {
            Json doc = screenDocument(o, runSeed, points, progress, nullptr, true);
            // isScreenPartial recognises the file by this command, and takeUp checks jobs_done
            // against what each point holds, so the three numbers must describe the same moment.
            doc["partial"] = {{"command", "screen"},
                              {"jobs_done", played},
                              {"jobs_wanted", total},
                              {"options", keptOptions(o, runSeed)}};
            keepPartial(o, doc.dump(2) + "\n",
                        std::to_string(played) + " of " + std::to_string(total) + " battles of the screening completed");
        }
        return interruptedStatus();
    }

    std::vector<RankedFactor> ranked;
    try {
        ranked = rankFactors(s, runSeed, progress.responses);
    } catch (const ExperimentDesignError& e) {
        std::cerr << "zarnik-batch: screen: " << quantityName(s.quantity) << ": " << e.what() << std::endl;
        results.discard();
        return kExitOutputFailed;
    }
    const std::string words = designWords(s, pointCount, o.battles, runSeed);
    // The table comes before the files are written. A closed pipe ends the run with no result
    // files; any other status is carried on to the commit below.
    const int tableStatus = o.printsLog() ? writeLines(rankingTable(s, ranked, words)) : 0;
    if (tableStatus == kExitBrokenPipe) {
        results.discard();
        return kExitBrokenPipe;
    }
    // Summed over all points, as the messages speak about the whole screening and compare with its
    // total.
    std::uint64_t cut = 0, stalled = 0;
    for (const auto& summary : progress.summaries) {
        cut += summary.cutBattles();
        stalled += summary.stalledBattles();
    }
    if (o.maxSteps > 0)
        reportCutBattles(o.maxSteps, cutOf(cut, total) + " (in all design points)");
    if (stalled > 0)
        std::cerr << stalledBattlesLine(stalled, total) << " (in all design points)" << std::endl;

    if (std::FILE* csv = results.stream("--csv"))
        put(csv, screenCsv(s, runSeed, points, progress));
    // keepState is false here, so the finished document has no per-battle values and cannot be
    // resumed from.
    if (std::FILE* json = results.stream("--json"))
        put(json, screenDocument(o, runSeed, points, progress, &ranked, false).dump(2) + "\n");
    if (std::FILE* picture = results.stream("--chart")) {
        std::vector<TornadoChart::Bar> bars;
        // Keeps the order of the ranking, so the bars stand in the same order as the table's
        // lines.
        for (const RankedFactor& f : ranked)
            bars.push_back({s.factors[f.factor].parameter.name, rangeText(s.factors[f.factor]), f.value, f.interval,
                            f.noise});
        try {
            const TornadoChart chart(bars,
                                     std::string(s.method == ScreenMethod::Morris ? "mu*" : "total Sobol index") +
                                         " of " + quantityName(s.quantity) + ", 95% intervals",
                                     words);
            // The format is taken from the path without a test because checkScreenOptions has
            // already refused any ending that is not a known picture.
            put(picture, chart.render(*imageFormatOf(*s.chartPath)));
        } catch (const HeatMapError& e) {
            std::cerr << "zarnik-batch: --chart: " << e.what() << std::endl;
            results.discard();
            return kExitOutputFailed;
        }
    }
    // The partial files go only after the results are in place; until then they may be the only
    // copy of the battles played.
    const int status = results.commitWithStatus(tableStatus);
    if (status == 0)
        removeScreenPartials(o, o.resumePath.value_or(""));
    return status;
}

}  // namespace

// The options are bound by reference, so run and s must outlive the parsing. The numeric settings
// are taken as texts: completeScreen then words the messages and can tell an option left out from
// one that repeats the default.
CLI::App* addScreenCommand(CLI::App& app, RunOptions& run, ScreenOptions& s)
{
    CLI::App* screen = app.add_subcommand(
        "screen", "rank factors (scenario values or model parameters) by their effect on a quantity, with 95% "
                  "intervals, on the same battle seeds at every design point");
    // One value per use of the option: without the last two settings a repeatable option could
    // also swallow the arguments that follow it. Repeated uses add to the list.
    screen->add_option("--factor", s.factorTexts,
                       "screen NAME over LOW..HIGH; NAME is any name of sweep --vary, both ends within its bounds. "
                       "May be given many times; without it every model parameter is screened from 0.5 to 1.5 "
                       "times its base value, clipped to its bounds (whole-number parameters rounded outward; a "
                       "whole-number 0 goes to 1, a real 0 over its whole bounds)")
        ->type_name("NAME=LOW:HIGH")
        ->type_size(1)
        ->allow_extra_args(false);
    // The help texts spell the defaults out, so they must be changed together with the initial
    // values of ScreenOptions.
    screen->add_option("--quantity", s.quantityText, "the QUANTITY to rank the factors by (default share.raid_spent, the share of battles the defence won)")
        ->type_name("QUANTITY");
    screen->add_option("--method", s.methodText,
                       "morris (default): elementary effects, r (k + 1) design points for k factors; sobol: "
                       "variance-based indices, N (k + 2) points")
        ->type_name("morris|sobol");
    screen->add_option("--levels", s.levelsText, "morris: levels of each factor's grid, even, 2..1000 (default 4)")
        ->type_name("P");
    screen->add_option("--trajectories", s.trajectoriesText,
                       "morris: trajectories, 2..1000000 (default 10; 10 to 50 is usual)")
        ->type_name("R");
    screen->add_option("--rows", s.rowsText, "sobol: rows N of each of the two samples, 2..1000000 (default 64)")
        ->type_name("N");
    screen->add_option("--chart", s.chartPath,
                       "draw the ranking as a PNG or SVG picture: one bar a factor, the largest at the top, with "
                       "its 95% interval (a tornado chart)")
        ->type_name("FILE.png|FILE.svg");
    addRunOptions(*screen, run,
                  {RunOption::Battles, RunOption::Seed, RunOption::Scenario, RunOption::Speed, RunOption::MaxSteps,
                   RunOption::Json, RunOption::Csv, RunOption::Resume});
    screen->footer("--battles is the number of battles per design point (battle r of every point is played on the "
                   "same seed). Also takes --seed (the run's battles and the design's draws), --jobs, --delay, "
                   "--max-steps, the base scenario (--scenario, --set, positions, lives), --json FILE (the design, "
                   "every point's results and the ranking) and --csv FILE (one row per design point: its factor "
                   "values, the run seed and every quantity with its interval). A whole-number factor (a count, a life) "
                   "plays the design's value rounded to the nearest whole number.");
    return screen;
}

// Expects the run's scenario and battle count to be complete, since the default factors and the
// size limit depend on them.
std::optional<std::string> checkScreenOptions(const RunOptions& run, ScreenOptions& s)
{
    // Tells a later resume that the options given were those of a screening; without it the
    // comparison there fails.
    s.requested = true;
    if (auto wrong = completeScreen(s, run.scenario, run.battles))
        return wrong;
    // A file named by two options is found when the results are opened.
    if (s.chartPath && !imageFormatOf(*s.chartPath))
        return "--chart: '" + *s.chartPath + "' must end in .png or .svg";
    return std::nullopt;
}

int runScreen(const BatchOptions& options) { return playScreen(options, nullptr); }

// An empty result means the file is not a screening's partial file and the caller has to deal with
// it; otherwise the result is the exit status. The caller must have set resumePath.
std::optional<int> resumeScreenIfItsPartial(const BatchOptions& given)
{
    const std::string& path = *given.resumePath;
    const auto doc = readScreenPartial(path);
    if (!doc)
        return std::nullopt;
    // Prints and returns the exit status in one, so each refusal below is a single return.
    auto wrong = [&](const std::string& what) {
        std::cerr << "zarnik-batch: --resume: " << path << ": " << what << std::endl;
        return kExitWrongInput;
    };
    // Checked before the options are read, so a file of another format gets this message and not
    // one about some missing key.
    if (!doc->contains("format_version") || (*doc)["format_version"] != kResultFormatVersion)
        return wrong("written by another version of the program (format version " +
                     (doc->contains("format_version") ? shownJson((*doc)["format_version"]) : std::string("none")) +
                     ")");
    BatchOptions o;
    try {
        const Json& kept = doc->at("partial").at("options");
        o = resumeOptionsFromJson(kept);
        // Undoes the move made in keptOptions.
        o.screen.chartPath = o.chartPath;
        o.chartPath.reset();
        const Json& screen = kept.at("screen");
        // The kept values are turned back into option texts and go through completeScreen, so a
        // file is held to the same rules as the command line.
        o.screen.factorTexts = screen.at("factors").get<std::vector<std::string>>();
        o.screen.quantityText = screen.at("quantity").get<std::string>();
        o.screen.methodText = screen.at("method").get<std::string>();
        const bool morris = o.screen.methodText == "morris";
        // The settings of the other method must stay empty, because completeScreen refuses them as
        // not belonging to the method.
        o.screen.levelsText = morris ? std::to_string(screen.at("levels").get<long long>()) : "";
        o.screen.trajectoriesText = morris ? std::to_string(screen.at("trajectories").get<long long>()) : "";
        o.screen.rowsText = morris ? "" : std::to_string(screen.at("rows").get<long long>());
        o.screen.requested = true;
        // An empty list would make completeScreen fall back to the default factors, and the
        // resumed run would then screen something else.
        if (o.screen.factorTexts.empty())
            throw std::invalid_argument("it keeps no factor");
        if (auto problem = completeScreen(o.screen, o.scenario, o.battles))
            throw std::invalid_argument(*problem);
        // The document records scenario and seed apart from the options. If they differ, the
        // battles already counted were played under other conditions than those still to come.
        if (parseScenario(doc->at("scenario").dump(), path) != o.scenario || doc->at("run_seed") != *o.seed)
            throw std::invalid_argument("its options are not those of its battles");
    } catch (const std::exception& e) {
        return wrong("the options it keeps cannot be used (" + std::string(e.what()) + ")");
    }
    // The picture's path goes through the same resolution as the others.
    o.chartPath = o.screen.chartPath;
    if (auto problem = resolveKeptTargets(o, path)) {
        std::cerr << "zarnik-batch: --resume: " << *problem << std::endl;
        return kExitWrongInput;
    }
    // Moved back once more after the paths have been resolved, as playScreen looks for the
    // picture's path in the screening's options.
    o.screen.chartPath = o.chartPath;
    o.chartPath.reset();
    // Only when options were repeated beside --resume. A seed left out is taken from the file, and
    // the delay is made equal because it may differ; everything else must match after completion,
    // so defaults and spelled-out values count as the same.
    if (given.resumeWithOptions) {
        BatchOptions compared = given;
        if (!compared.seed)
            compared.seed = o.seed;
        compared.delayMs = o.delayMs;
        if (!given.screen.requested || keptOptions(compared, *compared.seed) != keptOptions(o, *o.seed))
            return wrong("the options given are not those of the interrupted screening; give the same ones, or none "
                         "but --jobs and --delay");
    }
    // playScreen needs the path for its messages and to remove the file after a complete run.
    o.resumePath = path;
    o.jobs = given.jobs;
    if (given.delayGiven)
        o.delayMs = given.delayMs;
    // The document is owned by this function and stays alive for the whole call, so a pointer is
    // enough.
    return playScreen(o, &*doc);
}
