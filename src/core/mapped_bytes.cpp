/*
 * Maps anonymous private memory straight from the system, both as loose blocks for an allocator
 * and as one growable buffer that owns its mapping. Every length is rounded up to whole pages
 * first, so the buffer's capacity is exactly the length later passed to munmap or mremap. A null
 * pointer always goes with zero capacity, and that pair marks the empty state that moves, release
 * and growth rely on.
 */
#include "core/mapped_bytes.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include "core/large_blocks.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "core/fatal.hpp"

namespace tessaly {

namespace {

// Rounds up: with 4096-byte pages, 5000 gives 9095 / 4096 = 2 pages, so 8192; 0 stays 0.
std::size_t whole_pages(std::size_t bytes) noexcept {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// `pages` is a length in bytes, already rounded, not a number of pages.
void* map_pages(std::size_t pages) {
    void* p = ::mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        fatal("the system refused " + std::to_string(pages) + " bytes of memory");
    }
    return p;
}

// ThreadSanitizer follows mmap and munmap but not mremap: pages that mremap
// moves keep the shadow of whoever used that address before, and it reports
// races between threads that never shared a byte. Its builds grow by copying.
#if defined(__SANITIZE_THREAD__)
constexpr bool GROW_BY_REMAPPING = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool GROW_BY_REMAPPING = false;
#else
constexpr bool GROW_BY_REMAPPING = true;
#endif
#else
constexpr bool GROW_BY_REMAPPING = true;
#endif

}  // namespace

namespace detail {

void* map_block(std::size_t bytes) {
    return map_pages(whole_pages(bytes));
}

void* try_map_block(std::size_t bytes) noexcept {
    void* p = ::mmap(nullptr, whole_pages(bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// `bytes` must round to the same length as it did when the block was mapped, since nothing records
// it.
void unmap_block(void* block, std::size_t bytes) noexcept {
    ::munmap(block, whole_pages(bytes));
}

}  // namespace detail

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
    // Without this check, self-assignment would unmap the block and lose its contents.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

MappedBytes::~MappedBytes() {
    release();
}

void MappedBytes::release() noexcept {
    if (data_ != nullptr) {
        ::munmap(data_, capacity_);
        data_ = nullptr;
        capacity_ = 0;
    }
}

void MappedBytes::reserve(std::size_t bytes) {
    // Also catches a request for 0 bytes on an empty block, as mmap refuses a zero length.
    if (bytes <= capacity_) {
        return;
    }
    const std::size_t pages = whole_pages(bytes);
    if (data_ == nullptr) {
        data_ = static_cast<char*>(map_pages(pages));
        capacity_ = pages;
        return;
    }
    if constexpr (!GROW_BY_REMAPPING) {
        char* grown = static_cast<char*>(map_pages(pages));
        // Copies the whole old capacity, because the block does not track how much was written.
        std::memcpy(grown, data_, capacity_);
        ::munmap(data_, capacity_);
        data_ = grown;
        capacity_ = pages;
        return;
    }
    // The block may move, so pointers taken from data() before growth must not be used afterwards.
    // On refusal the old mapping and both fields stay as they were.
    void* p = ::mremap(data_, capacity_, pages, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) {
        fatal("the system refused " + std::to_string(pages) + " bytes of memory");
    }
    data_ = static_cast<char*>(p);
    capacity_ = pages;
}

void MappedBytes::shrink_to(std::size_t bytes) noexcept {
    const std::size_t pages = whole_pages(bytes);
    if (pages >= capacity_) {
        return;
    }
    // Going through release() also nulls the pointer, so a later reserve() maps afresh.
    if (pages == 0) {
        release();
        return;
    }
    // Unmapping the tail keeps the start where it is.
    ::munmap(data_ + pages, capacity_ - pages);
    capacity_ = pages;
}

}  // namespace tessaly
