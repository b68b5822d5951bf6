#include "core/mapped_bytes.hpp"

#include "core/large_blocks.hpp"

#include <sys/mman.h>
#include <unistd.h>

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

}  // namespace

namespace detail {

void* map_block(std::size_t bytes) {
    return map_pages(whole_pages(bytes));
}

void unmap_block(void* block, std::size_t bytes) noexcept {
    ::munmap(block, whole_pages(bytes));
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
