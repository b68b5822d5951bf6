#pragma once
// How much memory the system has free at the moment: what memory held for
// reuse (a large reader, a long block) is weighed against before it is kept.

#include <cstddef>

namespace tessaly {

// Free physical memory in bytes; 0 when the system does not say.
std::size_t free_memory() noexcept;

}  // namespace tessaly
