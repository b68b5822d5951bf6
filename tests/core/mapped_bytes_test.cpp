// A reply's buffer is mapped for itself: what it gives back must leave the
// process, and what it keeps must stay whole.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/mapped_bytes.hpp"

namespace tessaly {
namespace {

const std::size_t PAGE = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Whether the page at `p` is mapped at all (mincore refuses unmapped pages).
bool mapped(const char* p) {
    unsigned char resident = 0;
    return ::mincore(const_cast<char*>(p) - reinterpret_cast<std::uintptr_t>(p) % PAGE, PAGE,
                     &resident) == 0;
}

TEST(MappedBytes, GrowingKeepsWhatItHoldsAndShrinkingGivesTheTailBack) {
    MappedBytes bytes;
    bytes.reserve(3 * PAGE);
    std::memset(bytes.data(), 'a', 3 * PAGE);
    // Grown far past its pages, it may move: its bytes move with it.
    bytes.reserve(64 * PAGE);
    ASSERT_GE(bytes.capacity(), 64 * PAGE);
    for (std::size_t i = 0; i < 3 * PAGE; i += PAGE / 2) {
        ASSERT_EQ(bytes.data()[i], 'a') << i;
    }
    std::memset(bytes.data(), 'b', bytes.capacity());
    const char* tail = bytes.data() + 32 * PAGE;
    bytes.shrink_to(2 * PAGE);
    EXPECT_EQ(bytes.capacity(), 2 * PAGE);
    EXPECT_TRUE(mapped(bytes.data() + PAGE));
    EXPECT_EQ(bytes.data()[2 * PAGE - 1], 'b');
    EXPECT_FALSE(mapped(tail)) << "the pages past the kept ones stayed with the process";
    // Growing again after a shrink finds room anew.
    bytes.reserve(8 * PAGE);
    std::memset(bytes.data(), 'c', 8 * PAGE);
    EXPECT_EQ(bytes.data()[8 * PAGE - 1], 'c');
}

TEST(MappedBytes, ReleasedBlocksLeaveTheProcess) {
    const char* data = nullptr;
    {
        MappedBytes bytes;
        bytes.reserve(16 * PAGE);
        std::memset(bytes.data(), 'x', 16 * PAGE);
        data = bytes.data();
        MappedBytes moved = std::move(bytes);
        EXPECT_EQ(moved.data(), data);
        EXPECT_EQ(bytes.capacity(), 0u);
    }
    EXPECT_FALSE(mapped(data));
    EXPECT_FALSE(mapped(data + 15 * PAGE));
}

}  // namespace
}  // namespace tessaly
