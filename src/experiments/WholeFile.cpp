/*
 * Writes bytes to a path in fixed steps: resolve the target, open it, write, commit. A failure at
 * any step becomes an exception.
 */
#include "experiments/WholeFile.h"

#include "experiments/ResultFile.h"
#include "experiments/ResultTarget.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Only resolves the path, so a later open can still fail.
std::string wholeFileTargetProblem(const std::string& path)
{
    std::string error;
    if (!ResultTarget::resolveFile(path, error))
        return error;
    return {};
}

void writeWholeFile(const std::string& path, const std::string& bytes, InPlaceOpen open)
{
    std::string error;
    const auto target = ResultTarget::resolveFile(path, error);
    if (!target)
        throw WholeFileError(error);
    ResultFile file;
    if (!file.open(*target, error, open)) {
        if (file.errorNumber() == ENXIO)
            throw WholeFileNoReader(error);
        throw WholeFileError(error);
    }
    // Cleared so that an old error is not reported as this write's reason.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        // A short write need not say why.
        const int e = errno != 0 ? errno : EIO;
        file.discard();
        throw WholeFileError(cannotBeWritten(path, std::strerror(e)));
    }
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (!file.commit(error))
        throw WholeFileError(error);
}
