#pragma once
// An allocator for containers that may grow large (a reply's windows): blocks
// of LARGE_BLOCK_BYTES and more are mapped for themselves and go back to the
// system when freed, like MappedBytes, but for a few of those freed, up to
// KEPT_BLOCK_BYTES in all, kept for the next ones asked for (and one longer
// block, while memory is plentiful); smaller ones come from the heap as
// usual, where they cost no system call.

#include <cstddef>
#include <memory>

namespace tessaly {

inline constexpr std::size_t LARGE_BLOCK_BYTES = std::size_t{64} << 10;
inline constexpr std::size_t KEPT_BLOCK_BYTES = std::size_t{8} << 20;

namespace detail {
void* map_block(std::size_t bytes);
// The same, or null when the system refuses.
void* try_map_block(std::size_t bytes) noexcept;

// Whether a block longer than KEPT_BLOCK_BYTES may be kept, apart from the
// others, while the system has memory to spare many times over: for a list
// that the next search will need again, not for memory handed to the host.
enum class LongBlock { GoesBack, MayStay };

void unmap_block(void* block, std::size_t bytes,
                 LongBlock long_block = LongBlock::GoesBack) noexcept;
}  // namespace detail

template <class T>
struct LargeBlocks {
    using value_type = T;

    LargeBlocks() noexcept = default;
    template <class U>
    LargeBlocks(const LargeBlocks<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= LARGE_BLOCK_BYTES) {
            return static_cast<T*>(detail::map_block(bytes));
        }
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= LARGE_BLOCK_BYTES) {
            detail::unmap_block(p, bytes, detail::LongBlock::MayStay);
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
