/*
 * Holds pipe input in one anonymous mapping: grow_to enlarges it, and prepare asks for pages ahead
 * of the next write, so it must follow the growth that makes room for that write.
 */
#include "read_block.hpp"

#include <sys/mman.h>

#include <algorithm>

namespace tessaly::filter {
namespace {

// As much as a pipe holds at most (line_reader.cpp): one read fills no more.
constexpr std::size_t READY_AHEAD = std::size_t{1} << 20;
constexpr std::size_t PAGE = 4096;

}  // namespace

ReadBlock::~ReadBlock() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
}

bool ReadBlock::grow_to(std::size_t size) {
    if (size <= size_) {
        return true;
    }
    void* map = data_ == nullptr
                    ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : ::mremap(data_, size_, size, MREMAP_MAYMOVE);
    if (map == MAP_FAILED) {
        return false;
    }
    data_ = static_cast<char*>(map);
    size_ = size;
    return true;
}

void ReadBlock::prepare(std::size_t from) {
    // While more than half a megabyte past `from` is already prepared, the call costs no system
    // call.
    if (from + READY_AHEAD / 2 < ready_) {
        return;
    }
    const std::size_t begin = std::max(ready_, from / PAGE * PAGE);
    const std::size_t end = std::min(size_, (from + READY_AHEAD + PAGE - 1) / PAGE * PAGE);
    if (begin < end) {
        ::madvise(data_ + begin, end - begin, MADV_POPULATE_WRITE);
    }
    // Moves on even if madvise failed, so the same range is not asked for twice.
    ready_ = std::max(ready_, end);
}

}  // namespace tessaly::filter
