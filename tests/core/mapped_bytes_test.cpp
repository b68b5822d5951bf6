// A mapped block hands its pages back to the system on request and keeps its
// room: the pages are no longer resident, read as zeros, and can be written
// again.

#include "core/mapped_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tessaly {
namespace {

std::size_t resident_pages(const MappedBytes& block) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags(block.capacity() / page);
    if (::mincore(const_cast<char*>(block.data()), block.capacity(), flags.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return 0;
    }
    std::size_t resident = 0;
    for (const unsigned char f : flags) {
        resident += f & 1;
    }
    return resident;
}

TEST(MappedBytes, GivenBackPagesLeaveTheRoomAndReadAsZeros) {
    MappedBytes block;
    block.reserve(16 << 20);
    std::memset(block.data(), 'x', block.capacity());
    const std::size_t room = block.capacity();
    ASSERT_GT(resident_pages(block), 0u);

    block.give_back_pages();
    EXPECT_EQ(block.capacity(), room);
    EXPECT_EQ(resident_pages(block), 0u);
    EXPECT_EQ(block.data()[0], 0);
    EXPECT_EQ(block.data()[room - 1], 0);

    block.data()[room - 1] = 'y';
    EXPECT_EQ(block.data()[room - 1], 'y');
}

}  // namespace
}  // namespace tessaly
