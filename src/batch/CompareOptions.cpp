/*
 * Sets up the command line of the compare command and checks what the parser cannot. Parsing fills
 * the two option structures in place, so both have to outlive the parse.
 */
#include "batch/CompareOptions.h"

#include "experiments/HeatMap.h"

#include <CLI/CLI.hpp>

CLI::App* addCompareCommand(CLI::App& app, RunOptions& run, CompareOptions& o)
{
    CLI::App* compare = app.add_subcommand(
        "compare", "play scenario files A and B (C ...) on the same battle seeds and show the paired differences B - A "
                   "(C - A ...)");
    // The lower bound of 2 makes the parser turn away a lone file; the upper bound leaves the
    // number of files open, and the chart's own limit is tested when the comparison runs.
    compare->add_option("files", o.compareFiles,
                        "scenario files or result documents A B [C ...]: every one against A, or every pair")
        ->expected(2, CLI::detail::expected_max_vector_size)
        ->required()
        ->type_name("A B");
    compare->add_flag("--all-pairs", o.allPairs,
                      "with three or more files, compare every pair of them instead of each against A");
    compare->add_option("--chart", o.chartPath,
                        "draw every quantity's difference B - A with its 95% interval around 0 as a PNG or SVG "
                        "picture (a forest plot)")
        ->type_name("FILE.png|FILE.svg");
    addRunOptions(*compare, run,
                  {RunOption::Battles, RunOption::Seed, RunOption::Speed, RunOption::MaxSteps, RunOption::Json,
                   RunOption::Until, RunOption::Resume});
    compare->footer("The scenarios are the files A, B (C ...). --json FILE writes all of the comparison as one JSON "
                    "document; --until QUANTITY=HALFWIDTH applies to the difference B - A (with three or more files, "
                    "to every difference). Three or more files are compared with Holm-adjusted p-values, one family "
                    "per quantity.");
    return compare;
}

std::optional<std::string> checkCompareOptions(const CompareOptions& o)
{
    // No chart path is fine; one with an ending that imageFormatOf() does not know is refused
    // here, because the chart is drawn only after the battles, which would be late to learn of it.
    if (o.chartPath && !imageFormatOf(*o.chartPath))
        return "--chart: '" + *o.chartPath + "' must end in .png or .svg";
    return std::nullopt;
}
