#pragma once

#include "experiments/NumberParse.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

// Pieces that the commands' option declarations share.

namespace optiondetail {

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

}  // namespace optiondetail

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
                optiondetail::assignWhole(target, *parsed);
            },
            what)
        ->type_name("N");
}
