#pragma once
// Blocks mapped from the system for themselves, for buffers that may grow
// large and are freed on another thread than the one that made them (the
// rows a search hands to the host). A large block that a short-lived thread
// takes from the C library's heap stays with that thread's arena after it is
// freed, and the host would keep it for good; a mapped block goes back to the
// system the moment it is released.

#include <cstddef>

namespace tessaly {

// Blocks this long and longer are mapped for themselves; shorter ones come
// from the heap as usual, where they cost no system call.
inline constexpr std::size_t LARGE_BLOCK_BYTES = std::size_t{64} << 10;

namespace detail {
// A block of at least `bytes`, in whole pages; a refusal is fatal.
void* map_block(std::size_t bytes);
// The same, or null when the system refuses.
void* try_map_block(std::size_t bytes) noexcept;
// Gives back a block of `bytes` from map_block.
void unmap_block(void* block, std::size_t bytes) noexcept;
}  // namespace detail

}  // namespace tessaly
