#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"
#include "batch/CompareRun.h"
#include "batch/ExperimentOutput.h"
#include "batch/MergeCommand.h"
#include "batch/OptimizeCommand.h"
#include "batch/PartialResult.h"
#include "batch/ResumeCommand.h"
#include "batch/ScreenCommand.h"
#include "batch/StandardStreams.h"
#include "batch/SweepRun.h"

#include <csignal>
#include <iostream>

namespace {

// The command the options name, and its exit status.
int runCommand(const BatchOptions& options)
{
    using Command = BatchOptions::Command;
    if (options.resumePath)
        return runResume(options);
    if (options.saveScenarioPath)
        return saveScenario(options);
    if (options.screen.requested)
        return runScreen(options);
    if (options.command == Command::Merge)
        return runMerge(options);
    const int status = options.command == Command::Sweep     ? runSweep(options)
                       : options.command == Command::Compare ? runCompare(options)
                       : options.command == Command::Optimize ? runOptimize(options)
                                                             : runPlain(options);
    // A complete run has replaced its targets: a partial file that an
    // earlier, interrupted run left beside them is stale from then on, and
    // resuming it would replace the newer result with an older run's.
    if (status == 0)
        removePartials(options, {});
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    ensureStandardStreamsOpen();
    // A reader that goes away shows as EPIPE on a write, which the program
    // checks, so that it can remove its temporary files before it stops.
    std::signal(SIGPIPE, SIG_IGN);
    BatchOptions options;
    if (auto status = parseBatchOptions(argc, argv, options, std::cout, std::cerr))
        return *status;
    return runCommand(options);
}
