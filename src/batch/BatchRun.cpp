#include "batch/BatchRun.h"

#include "battle/BattleHost.h"
#include "battle/BattleRun.h"
#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "model/World.h"

#include <cstdio>
#include <ctime>
#include <iostream>

namespace {

// Writes every log line to standard output, one per line.
class TerminalHost : public BattleHost {
public:
    void logLine(const std::string& text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
};

}  // namespace

int runBatch(const BatchOptions& options)
{
    applyScenario(options);
    std::uint32_t runSeed = 0;
    if (options.seed) {
        runSeed = *options.seed;
    } else {
        runSeed = static_cast<std::uint32_t>(std::time(nullptr));
        std::cerr << "seed: " << runSeed << std::endl;
    }

    TerminalHost host;
    setBattleHost(&host);
    zeroRunCounters();
    for (long long k = 0; k < options.battles; ++k)
        runBattle(&host, battleSeed(runSeed, static_cast<std::uint64_t>(k)));
    for (const std::string& line : statisticsLines(currentRunCounters(), options.battles))
        host.logLine(line);
    setBattleHost(nullptr);
    std::fflush(stdout);
    return 0;
}
