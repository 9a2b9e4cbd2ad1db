#include "batch/StandardStreams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

void ensureStandardStreamsOpen()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor, which is this one, as the
        // ones below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            // Without /dev/null the program cannot keep its promise about
            // result files: give up before writing anything.
            ::_exit(2);
        }
    }
}
