#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"
#include "batch/StandardStreams.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    ensureStandardStreamsOpen();
    // A reader that goes away shows as EPIPE on a write, which the program
    // checks, so that it can remove its temporary files before it stops.
    std::signal(SIGPIPE, SIG_IGN);
    BatchOptions options;
    if (auto status = parseBatchOptions(argc, argv, options, std::cout, std::cerr))
        return *status;
    return runBatch(options);
}
