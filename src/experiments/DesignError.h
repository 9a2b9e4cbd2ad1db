#pragma once

#include <charconv>
#include <stdexcept>
#include <string>

// A screening design, an optimisation or a many-way comparison that cannot be
// carried out as asked: an empty or reversed range, too few levels or
// trajectories, responses that do not fit the design. The message is one
// line that names what was wrong and what was expected; a command turns it
// into exit status 2.
class ExperimentDesignError : public std::invalid_argument {
public:
    explicit ExperimentDesignError(const std::string& what) : std::invalid_argument(what) {}
};

// A budget of evaluations smaller than the method needs to say anything:
// the message names the budget and the least budget that would do.
class BudgetTooSmallError : public ExperimentDesignError {
public:
    explicit BudgetTooSmallError(const std::string& what) : ExperimentDesignError(what) {}
};

// A number as the messages above show it: the shortest decimal that reads
// back as the same double ("0.1", "1e+308"), not std::to_string's six fixed
// decimals.
inline std::string designNumber(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
