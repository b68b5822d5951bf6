// The memory of which window each row of the latest searches showed: the
// newest list that holds a row decides, and it keeps the last 8 lists and
// 65,536 rows at most.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/row_memory.hpp"

namespace tessaly::search {
namespace {

std::vector<RememberedRow> one_row(std::uint64_t id, std::uint64_t text_hash,
                                   std::uint64_t address) {
    return {RememberedRow{id, text_hash, address}};
}

TEST(RowMemory, TheNewestListHoldingTheRowDecides) {
    RowMemory memory;
    EXPECT_EQ(memory.address_of(50, 7), std::nullopt);
    memory.remember({{50, 7, 0xa}, {50, 8, 0xb}, {4242, 7, 0xc}});
    memory.remember(one_row(50, 7, 0xd));
    EXPECT_EQ(memory.address_of(50, 7), 0xdu);
    // Only the older list has these.
    EXPECT_EQ(memory.address_of(50, 8), 0xbu);
    EXPECT_EQ(memory.address_of(4242, 7), 0xcu);
    // The id and the text both name the row.
    EXPECT_EQ(memory.address_of(50, 9), std::nullopt);
    EXPECT_EQ(memory.address_of(51, 7), std::nullopt);
}

TEST(RowMemory, TwoRowsOfOneIdAndTextWithDifferentWindowsTellNothing) {
    RowMemory memory;
    memory.remember(one_row(50, 7, 0xa));
    memory.remember({{50, 7, 0xb}, {50, 7, 0xc}});
    EXPECT_EQ(memory.address_of(50, 7), std::nullopt);
    memory.remember({{50, 7, 0xe}, {50, 7, 0xe}});
    EXPECT_EQ(memory.address_of(50, 7), 0xeu);
}

TEST(RowMemory, KeepsTheLastEightLists) {
    RowMemory memory;
    for (std::uint64_t list = 0; list < 9; ++list) {
        memory.remember(one_row(list, 1, 0x100 + list));
    }
    EXPECT_EQ(memory.address_of(0, 1), std::nullopt);
    for (std::uint64_t list = 1; list < 9; ++list) {
        EXPECT_EQ(memory.address_of(list, 1), 0x100 + list) << list;
    }
}

TEST(RowMemory, KeepsAtMost65536RowsTheNewestFirst) {
    RowMemory memory;
    std::vector<RememberedRow> large;
    for (std::uint64_t row = 0; row < 70000; ++row) {
        large.push_back({row, 1, 0x1000 + row});
    }
    memory.remember(large);
    // The newest list keeps its first 65,536 rows, even alone.
    EXPECT_EQ(memory.address_of(65535, 1), 0x1000u + 65535);
    EXPECT_EQ(memory.address_of(65536, 1), std::nullopt);
    // One row more, and the older list makes room.
    memory.remember(one_row(1, 2, 0xa));
    EXPECT_EQ(memory.address_of(1, 2), 0xau);
    EXPECT_EQ(memory.address_of(0, 1), std::nullopt);
    // Lists that fit together stay together.
    memory.remember(std::vector<RememberedRow>(large.begin(), large.begin() + 30000));
    memory.remember(one_row(2, 2, 0xb));
    EXPECT_EQ(memory.address_of(1, 2), 0xau);
    EXPECT_EQ(memory.address_of(29999, 1), 0x1000u + 29999);
}

TEST(RowMemory, AddressesAreTheHexOnesTheCompositorWrites) {
    const struct {
        const char* address;
        std::optional<std::uint64_t> value;
    } table[] = {
        {"0x55d4c8000000", 0x55d4c8000000u},
        {"0xabcDEF", 0xabcdefu},
        {"0x0", 0u},
        {"0x00ab", 0xabu},
        {"0xffffffffffffffff", 0xffffffffffffffffu},
        {"0x12345678901234567", std::nullopt},
        {"0x", std::nullopt},
        {"55a0", std::nullopt},
        {"0x55g7", std::nullopt},
        {"0x-1", std::nullopt},
        {" 0x1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : table) {
        EXPECT_EQ(address_value(c.address), c.value) << c.address;
    }
}

}  // namespace
}  // namespace tessaly::search
