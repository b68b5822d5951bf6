#include "core/mapped_bytes.hpp"

#include "core/large_blocks.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "core/fatal.hpp"
#include "core/free_memory.hpp"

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

// Blocks given back wait here, up to KEPT_BLOCK_BYTES in all, for the next
// ones asked for: one search after another needs blocks of about the same
// sizes (its windows, their groups, the rows), and reusing their pages
// spares the next search a page fault for each of them. A block's first word
// holds its length. Each slot is taken and filled by one atomic exchange, so
// a block has one owner at a time and no lock is held across a fork.
constexpr std::size_t KEPT_SLOTS = 4;
std::atomic<void*> kept_blocks[KEPT_SLOTS]{};
std::atomic<std::size_t> kept_bytes{0};

std::size_t length_of_kept(void* block) noexcept {
    std::size_t length = 0;
    std::memcpy(&length, block, sizeof length);
    return length;
}

// A kept block serves a request it is at least as long as, but not one so
// much shorter that most of it would go back to the system unused.
bool fits(std::size_t held, std::size_t pages) noexcept {
    return held >= pages && held / 4 <= pages;
}

void drop(void* block, std::size_t held) noexcept {
    kept_bytes.fetch_sub(held, std::memory_order_relaxed);
    ::munmap(block, held);
}

// Gives up a block taken from a slot that a request cannot use: back into
// its slot, or to the system should another have filled the slot meanwhile.
void put_back(std::atomic<void*>& slot, void* block, std::size_t held) noexcept {
    void* empty = nullptr;
    if (!slot.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) {
        drop(block, held);
    }
}

// A kept block of `held` bytes, handed out for `pages`. Unmapping the tail
// keeps the start where it is, and the block exactly as long as its owner
// will say when it gives it back.
void* cut_to(void* block, std::size_t held, std::size_t pages) noexcept {
    if (held > pages) {
        ::munmap(static_cast<char*>(block) + pages, held - pages);
    }
    return block;
}

// A kept block for `pages`, cut to that length, or null.
void* take_kept(std::size_t pages) noexcept {
    for (std::atomic<void*>& slot : kept_blocks) {
        void* block = slot.exchange(nullptr, std::memory_order_acquire);
        if (block == nullptr) {
            continue;
        }
        const std::size_t held = length_of_kept(block);
        if (!fits(held, pages)) {
            put_back(slot, block, held);
            continue;
        }
        kept_bytes.fetch_sub(held, std::memory_order_relaxed);
        return cut_to(block, held, pages);
    }
    return nullptr;
}

// Keeps `block`, already counted in kept_bytes: in a free slot, else in
// place of a shorter one, which goes back to the system (the longer a block,
// the more page faults it spares). False when every kept block is as long.
bool keep(void* block, std::size_t pages) noexcept {
    for (std::atomic<void*>& slot : kept_blocks) {
        void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) {
            return true;
        }
    }
    for (std::atomic<void*>& slot : kept_blocks) {
        void* held_block = slot.exchange(nullptr, std::memory_order_acquire);
        if (held_block == nullptr) {
            // Emptied meanwhile: ours takes its place.
            put_back(slot, block, pages);
            return true;
        }
        const std::size_t held = length_of_kept(held_block);
        if (held < pages) {
            put_back(slot, block, pages);
            drop(held_block, held);
            return true;
        }
        put_back(slot, held_block, held);
    }
    return false;
}

// One block too long for the slots (the list of some 30,000 windows and
// more) waits apart, as the parser pool keeps a large reader, while free
// memory is LONG_BLOCK_HEADROOM times its length or more. Without it each
// search of so large a reply faults in every page of its list afresh: some
// 6,000 pages at 100,000 windows.
constexpr std::size_t LONG_BLOCK_HEADROOM = 8;
std::atomic<void*> kept_long_block{nullptr};

bool memory_spares(std::size_t bytes) noexcept {
    return bytes <= free_memory() / LONG_BLOCK_HEADROOM;
}

void* take_long(std::size_t pages) noexcept {
    void* block = kept_long_block.exchange(nullptr, std::memory_order_acquire);
    if (block == nullptr) {
        return nullptr;
    }
    const std::size_t held = length_of_kept(block);
    if (!fits(held, pages)) {
        void* empty = nullptr;
        if (!kept_long_block.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) {
            ::munmap(block, held);
        }
        return nullptr;
    }
    return cut_to(block, held, pages);
}

// Keeps `block` of `pages` in place of the long block kept before, if any:
// the newest is the likeliest to fit the next search.
void keep_long(void* block, std::size_t pages) noexcept {
    std::memcpy(block, &pages, sizeof pages);
    if (void* older = kept_long_block.exchange(block, std::memory_order_acq_rel)) {
        ::munmap(older, length_of_kept(older));
    }
}

}  // namespace

void* map_block(std::size_t bytes) {
    const std::size_t pages = whole_pages(bytes);
    void* block = pages > KEPT_BLOCK_BYTES ? take_long(pages) : take_kept(pages);
    return block != nullptr ? block : map_pages(pages);
}

void* try_map_block(std::size_t bytes) noexcept {
    const std::size_t pages = whole_pages(bytes);
    if (void* block = pages > KEPT_BLOCK_BYTES ? take_long(pages) : take_kept(pages)) {
        return block;
    }
    void* p = ::mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void unmap_block(void* block, std::size_t bytes, LongBlock long_block) noexcept {
    const std::size_t pages = whole_pages(bytes);
    if (pages > KEPT_BLOCK_BYTES) {
        if (long_block == LongBlock::MayStay && memory_spares(pages)) {
            keep_long(block, pages);
        } else {
            ::munmap(block, pages);
        }
        return;
    }
    if (kept_bytes.fetch_add(pages, std::memory_order_relaxed) + pages <= KEPT_BLOCK_BYTES) {
        std::memcpy(block, &pages, sizeof pages);
        if (keep(block, pages)) {
            return;
        }
    }
    drop(block, pages);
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
