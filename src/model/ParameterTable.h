#pragma once

#include "model/ModelParameters.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// One variable figure of the model as the outside world names it: scenario
// files, --set and --vary, the help text, result documents and the window's
// editor all read this table.
struct ModelParameter {
    const char* name;     // dotted: "raid.bombers"
    const char* unit;     // "s", "map units", "" for a count or a share
    bool integer;         // whole numbers only
    double minimum;       // the allowed range, both ends included
    double maximum;
    const char* bounds;   // why the range ends where it does
    const char* meaning;  // one line
    // Where the figure lives in a ModelParameters: exactly one is non-null.
    double* (*realField)(ModelParameters&) = nullptr;
    int* (*intField)(ModelParameters&) = nullptr;

    double value(const ModelParameters& model) const;
    // Stores `v`, which must be allowed (see allows): an integer parameter
    // takes it as the whole number it is.
    void set(ModelParameters& model, double v) const;
    double defaultValue() const;
    // Inside the range, and whole for an integer parameter.
    bool allows(double v) const;
    // "a whole number from 0 to 1000" / "a number from 0 to 9".
    std::string rangeText() const;
    // The value as the table writes it: the shortest decimal that reads back
    // as the same double.
    std::string format(double v) const;
};

// Every parameter, grouped by unit in the order the battle steps them.
std::span<const ModelParameter> modelParameters();

// The parameter named `name`, or null.
const ModelParameter* findModelParameter(std::string_view name);

// The parameter whose name is nearest to `name` (fewest edits), for a
// "did you mean" hint; null when none is near enough to be a typo.
const ModelParameter* nearestModelParameter(std::string_view name);

// "unknown model parameter \"NAME\"", with the nearest name as a hint when
// there is one near enough.
std::string unknownParameterText(std::string_view name);

// The model's parameters that differ from their defaults, in table order.
std::vector<const ModelParameter*> changedParameters(const ModelParameters& model);

// The part of a name before its first dot: "raid" of "raid.bombers".
std::string_view parameterGroup(const ModelParameter& p);
