#include "batch/ResumeCommand.h"

#include "batch/BatchRun.h"
#include "batch/CompareRun.h"
#include "batch/ExitStatus.h"
#include "batch/OptimizeCommand.h"
#include "batch/PartialResult.h"
#include "batch/ScreenCommand.h"
#include "batch/SweepRun.h"

int runResume(const BatchOptions& given)
{
    if (auto status = resumeScreenIfItsPartial(given))
        return *status;
    auto point = loadResumePoint(given);
    if (!point)
        return kExitWrongInput;
    int status = 0;
    if (point->options.command == BatchOptions::Command::Sweep)
        status = runSweep(point->options, &point->document);
    else if (point->options.command == BatchOptions::Command::Optimize)
        status = runOptimize(point->options, &point->document);
    else if (point->options.command == BatchOptions::Command::Compare)
        status = runCompare(point->options, &point->document);
    else
        status = runPlain(point->options, &point->document);
    if (status == 0)
        removePartials(point->options, *given.resumePath);
    return status;
}
