/*
 * Multiplies available pages by page size; sysconf answers -1 for an unknown value, so both stay
 * signed until checked.
 */
#include "core/free_memory.hpp"

#include <unistd.h>

namespace tessaly {

std::size_t free_memory() noexcept {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}

}  // namespace tessaly
