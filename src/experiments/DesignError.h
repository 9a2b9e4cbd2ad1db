#pragma once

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
