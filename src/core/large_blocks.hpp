#pragma once
// Blocks mapped from the system for themselves, for buffers that may grow
// large on short-lived threads (a reply's windows, the rows a search hands to
// the host). A large block that such a thread takes from the C library's heap
// stays with that thread's arena after it is freed, and the host would keep
// it for good; a mapped block goes back to the system the moment it is
// released.

#include <cstddef>
#include <memory>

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

// An allocator whose blocks of LARGE_BLOCK_BYTES and more are mapped blocks.
template <class T>
struct LargeBlocks {
    using value_type = T;

    LargeBlocks() noexcept = default;
    template <class U>
    LargeBlocks(const LargeBlocks<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n * sizeof(T) >= LARGE_BLOCK_BYTES) {
            return static_cast<T*>(detail::map_block(n * sizeof(T)));
        }
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) >= LARGE_BLOCK_BYTES) {
            detail::unmap_block(p, n * sizeof(T));
            return;
        }
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const LargeBlocks<U>&) const noexcept {
        return true;
    }
};

}  // namespace tessaly
