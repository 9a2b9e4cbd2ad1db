#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"

#include <iostream>

int main(int argc, char** argv)
{
    BatchOptions options;
    if (auto status = parseBatchOptions(argc, argv, options, std::cout, std::cerr))
        return *status;
    return runBatch(options);
}
