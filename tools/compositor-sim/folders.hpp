#pragma once
// The folders the simulator serves from.

#include <sys/types.h>

#include <string>

namespace tessaly::sim::detail {

// Makes `path` with exactly `mode`, whatever the umask: 1 when made, 0 when
// it was there already (left as it is), -1 with errno set on failure.
int make_folder(const std::string& path, mode_t mode);

}  // namespace tessaly::sim::detail
