#include "batch/MergeOptions.h"

#include <CLI/CLI.hpp>

CLI::App* addMergeCommand(CLI::App& app, RunOptions& run, MergeOptions& o)
{
    CLI::App* merge = app.add_subcommand(
        "merge", "put the result documents of the shards of one run or one sweep (written by --json) together");
    merge->add_option("files", o.mergeFiles, "result documents written by --json")->required()->type_name("FILE...");
    merge->add_flag("--allow-gaps", o.allowGaps,
                    "accept shards that leave battles (or cells) out, and say which ranges are missing");
    // --jobs is taken so that one command line can drive the shards and
    // their merge; merge plays no battle.
    addRunOptions(*merge, run, {RunOption::Json, RunOption::Csv, RunOption::StatsOnly, RunOption::Jobs});
    merge->footer("Prints what one run of the shards' union would: the statistics block (for a sweep, the cell "
                  "table); --json FILE and --csv FILE write that run's documents, byte for byte as the unsharded "
                  "run writes them. The scenario, the seeds and the battles are those of the files. Shards of "
                  "different scenarios, run seeds, sweeps or format versions, and shards whose battles overlap, "
                  "are refused.");
    return merge;
}
