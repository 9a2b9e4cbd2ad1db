#pragma once

#include "experiments/Scenario.h"
#include "model/ParameterTable.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A scenario value that a sweep can vary: a coordinate of a unit
// ("zrk-m.x"), a life ("life-zrk-m") or a model parameter ("raid.bombers").
struct SweepParameter {
    std::string name;
    // The unit's name in parameter names ("zrk-m"), for both kinds.
    std::string unit;
    // For a coordinate: 'x' or 'y'; 0 for a life or a model parameter.
    char axis = 0;
    // For a life: its index in Scenario::lives.
    int lifeIndex = -1;
    // For a coordinate: the unit's position.
    Point3 Scenario::*point = nullptr;
    // For a model parameter: its entry in the parameter table.
    const ModelParameter* model = nullptr;

    bool isLife() const { return lifeIndex >= 0; }
    // Sets this value in `scenario`.
    void apply(Scenario& scenario, double value) const;
    // This value in `scenario`.
    double valueIn(const Scenario& scenario) const;
};

// Every name a sweep knows, in the order the help lists them.
const std::vector<SweepParameter>& sweepParameters();
std::optional<SweepParameter> sweepParameterFromName(const std::string& name);

// A wrong --vary: what() is one line that says what is wrong.
class SweepError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One varied parameter and its values.
struct SweepAxis {
    SweepParameter parameter;
    std::vector<double> values;
};

// The most values one axis and one sweep may have.
inline constexpr std::uint64_t kMaxSweepValues = 100000;
inline constexpr std::uint64_t kMaxSweepCells = 1000000;
inline constexpr std::size_t kMaxSweepAxes = 3;

// Parses "NAME=FROM:TO:COUNT" (COUNT evenly spaced values from FROM to TO
// inclusive; COUNT 1 gives FROM) or "NAME=V1,V2,...". Values are decimal
// numbers, none twice; coordinates must lie within the placement bound,
// lives must be whole numbers in the int range. Throws SweepError.
SweepAxis parseSweepAxis(const std::string& text);

// The cells of a sweep: every combination of the axes' values, the last
// axis changing fastest, each cell the base scenario with its values set.
class SweepGrid {
public:
    // Throws SweepError for no axis, more than three, a name given twice or
    // more than kMaxSweepCells cells.
    SweepGrid(Scenario base, std::vector<SweepAxis> axes);

    const Scenario& base() const { return base_; }
    const std::vector<SweepAxis>& axes() const { return axes_; }
    std::uint64_t cellCount() const { return cellCount_; }

    // For cell k (0 <= k < cellCount()): the index of its value on each axis.
    std::vector<std::size_t> valueIndices(std::uint64_t cell) const;
    // The cell's value on each axis.
    std::vector<double> values(std::uint64_t cell) const;
    // The base scenario with the cell's values.
    Scenario scenario(std::uint64_t cell) const;

    // When there are exactly two axes and they are the x and y of one unit
    // (in either order), that unit's name; the sweep then lies on the map.
    std::optional<std::string> mapUnit() const;

private:
    Scenario base_;
    std::vector<SweepAxis> axes_;
    std::uint64_t cellCount_ = 1;
};
