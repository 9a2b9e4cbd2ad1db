/*
 * Carries a batch command from its first step to its exit status: stop signals, run seed and
 * result files. The status functions read the stop state that InterruptFlag keeps, which an
 * InterruptScope sets up and takes down. A ResultSet goes through a fixed order: add() queues a
 * path, open() resolves and opens the targets, the command writes through stream(), and commit()
 * or discard() ends it. commit() relies on the targets that open() resolved.
 */
#include "batch/RunSession.h"

#include "batch/InterruptFlag.h"
#include "experiments/ResultFile.h"
#include "experiments/ResultTarget.h"
#include "battle/StepDelay.h"

#include <cerrno>
#include <ctime>
#include <iostream>

InterruptScope::InterruptScope()
{
    // Cleared before the install: the other way round, a stop arriving between the two calls would
    // have its interruption of the delays wiped out.
    clearStepDelayInterrupt();
    // The watcher's thread cuts the delays short, as a signal handler may not.
    InterruptFlag::install(interruptStepDelays);
}

InterruptScope::~InterruptScope() { InterruptFlag::uninstall(); }

const std::atomic<bool>& InterruptScope::flag() const { return InterruptFlag::flag(); }

int interruptedStatus() { return stoppedStatus(InterruptFlag::signalNumber()); }

int openFailedStatus() { return InterruptFlag::raised() ? interruptedStatus() : kExitWrongInput; }

std::uint32_t chooseRunSeed(const BatchOptions& options)
{
    // Presence decides, not the value, so a given seed of 0 is used as it is.
    if (options.seed)
        return *options.seed;
    // Whole seconds, so two runs started within the same second get the same seed.
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::cerr << "seed: " << seed << std::endl;
    return seed;
}

void reportCutBattles(long long maxSteps, const std::string& counts)
{
    // Under a limit the line appears even when no battle was cut, as with "0 of 10".
    if (maxSteps > 0)
        std::cerr << "battles cut after " << maxSteps << " steps: " << counts << std::endl;
}

std::string cutOf(std::uint64_t cut, std::uint64_t battles) { return std::to_string(cut) + " of " + std::to_string(battles); }

struct ResultSet::Entry {
    const char* option;
    std::string path;
    // Empty until open() resolves it; commit() dereferences it without a check.
    std::optional<ResultTarget> target;
    ResultFile file;
};

// Defined here, where Entry is complete, because destroying a unique_ptr needs the full type.
ResultSet::ResultSet() = default;
ResultSet::~ResultSet() = default;

void ResultSet::add(const char* option, const std::optional<std::string>& path)
{
    if (!path)
        return;
    auto entry = std::make_unique<Entry>();
    entry->option = option;
    entry->path = *path;
    entries_.push_back(std::move(entry));
}

bool ResultSet::open(bool stdoutCarriesText)
{
    std::string error;
    // A failure here is not reported; the comparison with standard output is then skipped.
    const auto stdoutTarget = ResultTarget::resolve(kStandardOutputPath, error);
    for (auto& e : entries_) {
        e->target = ResultTarget::resolve(e->path, error);
        if (!e->target) {
            std::cerr << "zarnik-batch: " << e->option << ": " << error << std::endl;
            return false;
        }
        // A target that is standard output itself passes; what is refused is a path to the same
        // file, as in `--json out.txt > out.txt`.
        if (stdoutCarriesText && stdoutTarget && e->target->kind != ResultTarget::Kind::StandardOutput &&
            e->target->sameFileAs(*stdoutTarget)) {
            std::cerr << "zarnik-batch: " << e->option << ": '" << e->path << "' is the file standard output goes to"
                      << std::endl;
            return false;
        }
    }
    // Pairs are compared before anything is opened, so a refusal leaves nothing to undo. With j
    // below i, the message blames the option added later.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const auto& a = *entries_[j];
            const auto& b = *entries_[i];
            const bool bothStdout = a.target->kind == ResultTarget::Kind::StandardOutput &&
                                    b.target->kind == ResultTarget::Kind::StandardOutput;
            if (bothStdout || a.target->sameFileAs(*b.target)) {
                std::cerr << "zarnik-batch: " << b.option << ": '" << b.path << "' is the same file as the " << a.option
                          << " file '" << a.path << "'" << std::endl;
                return false;
            }
        }
    for (auto& e : entries_)
        if (!e->file.open(*e->target, error, InPlaceOpen::Wait, &InterruptFlag::raised)) {
            // Stopped while a FIFO waited for its reader: nothing to say.
            if (!InterruptFlag::raised())
                std::cerr << "zarnik-batch: " << e->option << ": " << error << std::endl;
            // Drops the entries opened before the failing one too.
            discard();
            return false;
        }
    return true;
}

std::FILE* ResultSet::stream(const char* option) const
{
    // Compared as text, since equal literals need not share an address.
    for (const auto& e : entries_)
        if (std::string(e->option) == option)
            return e->file.stream();
    return nullptr;
}

void ResultSet::discard()
{
    for (auto& e : entries_)
        e->file.discard();
}

bool ResultSet::commit(bool& brokenPipe)
{
    brokenPipe = false;
    bool all = true;
    // Either kind of failure makes the commit fail, but a reader that went away is only flagged,
    // not reported.
    auto failed = [&](Entry& e, const std::string& error) {
        all = false;
        if (e.file.errorNumber() == EPIPE)
            brokenPipe = true;
        else
            std::cerr << "zarnik-batch: " << e.option << ": " << error << std::endl;
    };
    // Standard output and devices first: a reader that goes away there
    // leaves the files as they were.
    for (auto& e : entries_) {
        if (e->target->kind == ResultTarget::Kind::Replace)
            continue;
        std::string error;
        // Only a broken pipe stops the remaining streams; after another error they are still
        // written.
        if (brokenPipe)
            e->file.discard();
        else if (!e->file.commit(error))
            failed(*e, error);
    }
    // Every temporary file complete before the first rename, so that a full
    // disk replaces none of the files.
    for (auto& e : entries_) {
        if (e->target->kind != ResultTarget::Kind::Replace)
            continue;
        std::string error;
        // Stricter than the pass above: one earlier failure of whatever kind drops the files that
        // remain.
        if (brokenPipe || !all)
            e->file.discard();
        else if (!e->file.finishWriting(error))
            failed(*e, error);
    }
    if (!all) {
        discard();
        return false;
    }
    // Comes after the slow writing, so that a stop during it can still leave the old files.
    InterruptFlag::enterFinalRenames();
    for (auto& e : entries_) {
        if (e->target->kind != ResultTarget::Kind::Replace)
            continue;
        std::string error;
        // A failure here does not end the loop, so a false result can go with other files already
        // replaced.
        if (!e->file.putInPlace(error))
            failed(*e, error);
    }
    return all;
}

int ResultSet::commitWithStatus(int status)
{
    if (status == kExitBrokenPipe) {
        discard();
        return status;
    }
    bool brokenPipe = false;
    const bool written = commit(brokenPipe);
    if (brokenPipe)
        return kExitBrokenPipe;
    // Another nonzero `status` still commits the results, but comes back as kExitOutputFailed.
    return status == 0 && written ? 0 : kExitOutputFailed;
}
