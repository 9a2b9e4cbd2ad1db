/*
 * Turns the text of a sweep option into a checked axis, and numbers the scenarios of the grid that
 * the axes span. A table built once ties each name to its place in a Scenario; parseSweepAxis()
 * looks the name up there, expands the values and checks them. SweepGrid then reads a cell number
 * as a mixed-radix number whose digits pick one value per axis, and scenario() writes those values
 * into a copy of the base, so that no cell depends on another. apply() checks nothing itself: it
 * relies on values that passed the parser.
 */
#include "experiments/Sweep.h"

#include "experiments/NumberParse.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// "-12.5", "3e2": decimal numbers as every option reads them, so that
// "0x10", "inf" and " 5" are refused rather than read in a surprising way,
// and a value too small to represent reads as zero. The bound is checked
// with the name the value is for.
bool parseDecimal(const std::string& text, double& value)
{
    const auto v = parseDecimalNumber(text, std::numeric_limits<double>::max());
    // A refused text leaves `value` as it was, so callers must look at the result first.
    if (v)
        value = *v;
    return v.has_value();
}

// COUNT, a whole number as every option reads them.
bool parseCount(const std::string& text, std::uint64_t& count)
{
    // The lower bound of 1 also makes the cast to an unsigned type below exact.
    const auto v = parseWholeNumber(text, 1, static_cast<long long>(kMaxSweepValues));
    if (v)
        count = static_cast<std::uint64_t>(*v);
    return v.has_value();
}

// Ten significant digits are for messages only: 0.1 reads as 0.1, but two values that differ
// further on look the same.
std::string shown(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Empty parts are kept, so "1,,2" gives "1", "" and "2": a stray separator reaches the number
// parser instead of vanishing. There is one part more than there are separators, hence a single
// empty part for an empty text.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Throws unless the parameter can hold `v`. A model parameter brings its own rule; lives and
// coordinates are judged here.
void checkValue(const SweepParameter& p, double v)
{
    if (p.model) {
        if (!p.model->allows(v))
            throw SweepError(p.name + ": " + shown(v) + " is not " + p.model->rangeText() +
                             (p.model->integer ? " (choose FROM, TO and COUNT so that every step is whole)" : ""));
    } else if (p.isLife()) {
        // This makes the cast to int in apply() exact, where a value out of range would be
        // undefined behaviour. With 1:2:4 the second value is 1.333..., which is refused here. A
        // NaN fails too, as it differs from itself.
        if (std::trunc(v) != v || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw SweepError(p.name + ": the life " + shown(v) +
                             " is not a whole number from -2147483648 to 2147483647 (choose FROM, TO and COUNT so "
                             "that every step is whole)");
    } else if (std::fabs(v) > kScenarioCoordinateLimit) {
        throw SweepError(p.name + ": " + shown(v) + " is outside the bound -100000..100000");
    }
}

}  // namespace

void SweepParameter::apply(Scenario& s, double value) const
{
    // The kinds are told apart in the same order as in valueIn(). `point` is read only for a
    // coordinate, since it is null for the other two.
    if (model)
        model->set(s.model, value);
    else if (isLife())
        s.lives[static_cast<std::size_t>(lifeIndex)] = static_cast<int>(value);
    else
        (axis == 'x' ? (s.*point).x : (s.*point).y) = value;
}

double SweepParameter::valueIn(const Scenario& s) const
{
    // Reads the place that apply() writes. Every int fits a double exactly, so a life comes back
    // unchanged.
    if (model)
        return model->value(s.model);
    if (isLife())
        return s.lives[static_cast<std::size_t>(lifeIndex)];
    return axis == 'x' ? (s.*point).x : (s.*point).y;
}

const std::vector<SweepParameter>& sweepParameters()
{
    // Built on the first call and then constant, so references to the entries stay valid until the
    // program ends.
    static const std::vector<SweepParameter> parameters = [] {
        std::vector<SweepParameter> list;
        for (const auto& unit : kScenarioPositions)
            for (const char axis : {'x', 'y'})
                list.push_back({std::string(unit.name) + "." + axis, unit.name, axis, -1, unit.member});
        for (std::size_t i = 0; i < std::size(kScenarioLives); ++i)
            list.push_back({std::string("life-") + kScenarioLives[i].name, kScenarioLives[i].name, 0,
                            static_cast<int>(i), nullptr});
        // The entry keeps the address of `p`, so the model's table has to outlive this list.
        for (const ModelParameter& p : modelParameters())
            list.push_back({p.name, std::string(parameterGroup(p)), 0, -1, nullptr, &p});
        return list;
    }();
    return parameters;
}

std::optional<SweepParameter> sweepParameterFromName(const std::string& name)
{
    for (const auto& p : sweepParameters())
        if (p.name == name)
            return p;
    return std::nullopt;
}

SweepAxis parseSweepAxis(const std::string& text)
{
    // Only the first '=' splits: "a=b=c" is the name "a" with the range "b=c".
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        throw SweepError("'" + text + "' is not NAME=FROM:TO:COUNT or NAME=V1,V2,...");
    const std::string name = text.substr(0, equals);
    const std::string range = text.substr(equals + 1);
    const auto parameter = sweepParameterFromName(name);
    if (!parameter) {
        // A name near a model parameter's is taken for its typo; the whole
        // list of the model's names is in --help.
        if (nearestModelParameter(name))
            throw SweepError(unknownParameterText(name));
        std::string known;
        for (const auto& p : sweepParameters())
            if (!p.model)
                known += (known.empty() ? "" : ", ") + p.name;
        throw SweepError("unknown name '" + name + "' (known: " + known + ", and every model parameter of --help)");
    }

    SweepAxis axis{*parameter, {}};
    // A single colon anywhere selects the range form, so "1,2:3" is split at the colon and refused
    // for having two parts, not read as a list.
    if (range.find(':') != std::string::npos) {
        const auto parts = split(range, ':');
        double from = 0, to = 0;
        std::uint64_t count = 0;
        if (parts.size() != 3 || !parseDecimal(parts[0], from) || !parseDecimal(parts[1], to) ||
            !parseCount(parts[2], count) || count < 1 || count > kMaxSweepValues)
            throw SweepError(name + ": '" + range + "' is not FROM:TO:COUNT with two numbers and a COUNT from 1 to " +
                             std::to_string(kMaxSweepValues));
        // One value cannot reach from FROM to TO; taking FROM alone would
        // quietly drop the range the user asked for.
        if (count == 1 && from != to)
            throw SweepError(name + ": '" + range + "' asks for 1 value from " + shown(from) + " to " + shown(to) +
                             "; give a COUNT of 2 or more, or the one value as " + name + "=" + shown(from));
        // Each value is worked out from FROM, not from the one before, so rounding errors do not
        // add up. 0:10:5 divides by 4 and gives 0, 2.5, 5, 7.5 and 10; a COUNT of 1 divides by 1
        // to avoid 0/0.
        for (std::uint64_t i = 0; i < count; ++i) {
            // The last value is TO itself, not TO up to rounding.
            const double v = i + 1 == count && count > 1
                                 ? to
                                 : from + (to - from) * static_cast<double>(i) / static_cast<double>(count > 1 ? count - 1 : 1);
            axis.values.push_back(v);
        }
    } else {
        for (const auto& part : split(range, ',')) {
            double v = 0;
            if (!parseDecimal(part, v))
                throw SweepError(name + ": '" + part + "' in '" + range + "' is not a number");
            axis.values.push_back(v);
        }
        // The range form was bounded by COUNT; a list is bounded here, before the pairwise
        // comparison below, whose cost grows with the square of the length.
        if (axis.values.size() > kMaxSweepValues)
            throw SweepError(name + ": more than " + std::to_string(kMaxSweepValues) + " values");
    }
    // Values are compared as numbers, not as text, so "1,1.0" is a repeat, and so is 5:5:3, whose
    // three values are all 5.
    for (std::size_t i = 0; i < axis.values.size(); ++i) {
        checkValue(axis.parameter, axis.values[i]);
        for (std::size_t j = 0; j < i; ++j)
            if (axis.values[j] == axis.values[i])
                throw SweepError(name + ": the value " + shown(axis.values[i]) + " comes twice");
    }
    return axis;
}

SweepGrid::SweepGrid(Scenario base, std::vector<SweepAxis> axes) : base_(base), axes_(std::move(axes))
{
    if (axes_.empty())
        throw SweepError("a sweep needs at least one --vary");
    if (axes_.size() > kMaxSweepAxes)
        throw SweepError("a sweep varies at most three names, not " + std::to_string(axes_.size()));
    // Two axes on one name would overwrite each other in scenario(). The x and y of one unit have
    // different names and may go together.
    for (std::size_t i = 0; i < axes_.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (axes_[i].parameter.name == axes_[j].parameter.name)
                throw SweepError(axes_[i].parameter.name + " is varied twice");
    // An empty axis is refused first, as valueIndices() would divide by its size. Testing the
    // product after every factor stops it long before 64 bits overflow: for parsed axes it is at
    // most 1000000 times 100000.
    for (const auto& a : axes_) {
        if (a.values.empty())
            throw SweepError(a.parameter.name + " has no values");
        cellCount_ *= a.values.size();
        if (cellCount_ > kMaxSweepCells)
            throw SweepError("the sweep has more than " + std::to_string(kMaxSweepCells) + " cells");
    }
}

std::vector<std::size_t> SweepGrid::valueIndices(std::uint64_t cell) const
{
    std::vector<std::size_t> indices(axes_.size());
    // Takes the digits from the last axis to the first. With axes of 2 and 3 values, cell 4 gives
    // 4 % 3 = 1 on the last axis, then 4 / 3 = 1 and 1 % 2 = 1 on the first. The unsigned index is
    // tested before it is decremented, so the loop ends after 0.
    for (std::size_t i = axes_.size(); i-- > 0;) {
        const std::uint64_t n = axes_[i].values.size();
        indices[i] = static_cast<std::size_t>(cell % n);
        cell /= n;
    }
    return indices;
}

std::vector<double> SweepGrid::values(std::uint64_t cell) const
{
    const auto indices = valueIndices(cell);
    std::vector<double> v;
    for (std::size_t i = 0; i < axes_.size(); ++i)
        v.push_back(axes_[i].values[indices[i]]);
    return v;
}

Scenario SweepGrid::scenario(std::uint64_t cell) const
{
    Scenario s = base_;
    const auto v = values(cell);
    for (std::size_t i = 0; i < axes_.size(); ++i)
        axes_[i].parameter.apply(s, v[i]);
    return s;
}

std::optional<std::string> SweepGrid::mapUnit() const
{
    if (axes_.size() != 2)
        return std::nullopt;
    const auto& a = axes_[0].parameter;
    const auto& b = axes_[1].parameter;
    // A life has axis 0, which differs from 'x' and 'y', so the axis test alone would let it pair
    // with a coordinate of its own unit.
    if (a.isLife() || b.isLife() || a.unit != b.unit || a.axis == b.axis)
        return std::nullopt;
    return a.unit;
}
