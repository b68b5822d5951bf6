#include "compositor-sim/folders.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace tessaly::sim::detail {

int make_folder(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) {
        return errno == EEXIST ? 0 : -1;
    }
    // The umask takes bits off what mkdir makes.
    return ::chmod(path.c_str(), mode) == 0 ? 1 : -1;
}

}  // namespace tessaly::sim::detail
