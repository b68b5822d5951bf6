#include "core/mapped_bytes.hpp"

#include "core/large_blocks.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "core/fatal.hpp"

namespace tessaly {

namespace {

std::size_t whole_pages(std::size_t bytes) noexcept {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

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

namespace {

// The last block given back, up to KEPT_BLOCK_BYTES, waits here for the next
// one asked for: one search after another needs a block of about the same
// size, and reusing its pages spares the next search a page fault for each of
// them. Its first word holds its length. Handed on by one atomic exchange, so
// no lock is held across a fork.
std::atomic<void*> kept_block{nullptr};

std::size_t length_of_kept(void* block) noexcept {
    std::size_t length = 0;
    std::memcpy(&length, block, sizeof length);
    return length;
}

}  // namespace

void* map_block(std::size_t bytes) {
    const std::size_t pages = whole_pages(bytes);
    void* block = kept_block.exchange(nullptr, std::memory_order_acquire);
    if (block == nullptr) {
        return map_pages(pages);
    }
    const std::size_t held = length_of_kept(block);
    if (held >= pages) {
        // Unmapping the tail keeps the start where it is, and the block
        // exactly as long as its owner will say when it gives it back.
        if (held > pages) {
            ::munmap(static_cast<char*>(block) + pages, held - pages);
        }
        return block;
    }
    ::munmap(block, held);
    return map_pages(pages);
}

void* try_map_block(std::size_t bytes) noexcept {
    void* p = ::mmap(nullptr, whole_pages(bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void unmap_block(void* block, std::size_t bytes) noexcept {
    const std::size_t pages = whole_pages(bytes);
    if (pages > KEPT_BLOCK_BYTES) {
        ::munmap(block, pages);
        return;
    }
    std::memcpy(block, &pages, sizeof pages);
    if (void* before = kept_block.exchange(block, std::memory_order_acq_rel)) {
        ::munmap(before, length_of_kept(before));
    }
}

}  // namespace detail

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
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
        std::memcpy(grown, data_, capacity_);
        ::munmap(data_, capacity_);
        data_ = grown;
        capacity_ = pages;
        return;
    }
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
    if (pages == 0) {
        release();
        return;
    }
    // Unmapping the tail keeps the start where it is.
    ::munmap(data_ + pages, capacity_ - pages);
    capacity_ = pages;
}

}  // namespace tessaly
