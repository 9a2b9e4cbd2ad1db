#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// Plain path arithmetic and link following for the programs' result files.
namespace pathnames {

// The folder part of `path`: "." for a bare name, "/" for a name at the root.
std::string parentOf(const std::string& path);

// The last component of `path`.
std::string nameOf(const std::string& path);

// `name` in `directory`.
std::string joined(const std::string& directory, const std::string& name);

// The absolute path with every link and dot resolved, or nullopt when some
// component does not exist.
std::optional<std::string> realPath(const std::string& path);

// Follows the chain of symbolic links that starts at `path` and ends at a
// name that does not exist: the name a dangling link would create. On
// failure returns nullopt with `error` set (EEXIST when the end exists after
// all, having been made meanwhile; ELOOP for a chain longer than the kernel
// follows; ENAMETOOLONG, or what lstat or readlink said).
std::optional<std::string> danglingEnd(const std::string& path, int& error);

// The permissions a newly created file gets (0666 less the umask), for a
// temporary file that mkstemp creates as 0600 and that will replace a target.
mode_t newFileMode();

}  // namespace pathnames
