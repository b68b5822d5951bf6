/*
 * Tests the function tables that grow, shrink and destroy vectors of bytes and of Match rows. A
 * parameterised table of cases fixes the growth rule: prepared builds a vector of the wanted
 * length and capacity, check_growth makes one call and compares the capacity, the elements and the
 * table pointer. Further tests cover shrinking, destruction through each string's own table, and
 * the identity both tables report. The failure tests expect the process to exit, so they run as
 * death tests.
 */
#include "boundary/vectors.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "boundary/values.hpp"
#include "support/foreign_strings.hpp"
#include "support/sanitizers.hpp"

namespace tessaly::boundary {
namespace {

using testing::foreign_destroyed;
using testing::foreign_string;

// One case of the growth rule: the vector to start from, the capacity asked for and how, and the
// capacity that must result.
struct GrowCase {
    const char* name;
    bool rows;  // Match elements; otherwise bytes
    uint64_t length;
    uint64_t capacity;
    uint64_t target;
    GrowMode mode;
    uint64_t expected_capacity;

    // GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.name; }
};

// A vector of `length` elements in a buffer of exactly `capacity`.
template <class T>
AbiVec<T> prepared(const VecFunctionTable<T>& table, uint64_t length, uint64_t capacity) {
    AbiVec<T> vec{unallocated_buffer<T>(), 0, 0, &table};
    // With capacity 0 the vector keeps its placeholder buffer, so such a case really starts
    // without an allocation. length must not exceed capacity, because the loop below writes
    // without checking.
    if (capacity != 0) {
        table.grow_capacity_to(&vec, capacity, GrowMode::exact);
    }
    for (uint64_t i = 0; i < length; ++i) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            // The values start at 97, so they stay within a byte up to a length of 159. The checks
            // in check_growth compare with the unwrapped sum and would fail beyond that; the
            // longest case has 100.
            vec.buffer[i] = static_cast<uint8_t>('a' + i);
        } else {
            vec.buffer[i] =
                make_match(empty_string(), none<AbiString>(), none<AbiString>(), some(i));
        }
    }
    vec.length = length;
    return vec;
}

template <class T>
void check_growth(const GrowCase& c, const VecFunctionTable<T>& table) {
    AbiVec<T> vec = prepared(table, c.length, c.capacity);
    // Kept to tell a call that did nothing from one that reallocated to the same size.
    T* before = vec.buffer;
    table.grow_capacity_to(&vec, c.target, c.mode);
    EXPECT_EQ(vec.capacity, c.expected_capacity);
    EXPECT_EQ(vec.length, c.length);
    EXPECT_EQ(vec.vtable, &table);
    if (c.expected_capacity == c.capacity) {
        EXPECT_EQ(vec.buffer, before) << "nothing may change";
    }
    for (uint64_t i = 0; i < c.length; ++i) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            EXPECT_EQ(vec.buffer[i], 'a' + i);
        } else {
            EXPECT_EQ(vec.buffer[i].id.payload, i);
        }
    }
    // Frees the buffer, and for rows whatever the rows own, through the table under test.
    table.destructor(&vec);
}

class Growth : public ::testing::TestWithParam<GrowCase> {};

TEST_P(Growth, FollowsTheTableRule) {
    const GrowCase& c = GetParam();
    if (c.rows) {
        check_growth(c, MATCH_TABLE);
    } else {
        check_growth(c, BYTE_TABLE);
    }
}

constexpr GrowMode EXACT = GrowMode::exact;
constexpr GrowMode AT_LEAST = GrowMode::at_least;

// If the target fits the present capacity, nothing changes. Otherwise exact takes the target
// itself, while at_least takes the largest of the target, twice the capacity and a minimum of 8
// bytes or 4 rows. From 10 bytes, a target of 11 gives 20 and a target of 31 gives 31; from 1
// byte, a target of 2 gives 8.
INSTANTIATE_TEST_SUITE_P(
    Table, Growth,
    ::testing::Values(GrowCase{"empty_bytes_at_least_floor", false, 0, 0, 3, AT_LEAST, 8},
                      GrowCase{"empty_bytes_exact", false, 0, 0, 3, EXACT, 3},
                      GrowCase{"target_below_length", false, 5, 6, 2, AT_LEAST, 6},
                      GrowCase{"target_at_length", false, 5, 5, 5, EXACT, 5},
                      GrowCase{"target_within_free_capacity", false, 2, 10, 10, AT_LEAST, 10},
                      GrowCase{"zero_target_on_empty", false, 0, 0, 0, AT_LEAST, 0},
                      GrowCase{"full_bytes_doubles", false, 10, 10, 11, AT_LEAST, 20},
                      GrowCase{"needed_beats_doubling", false, 10, 10, 31, AT_LEAST, 31},
                      GrowCase{"floor_beats_doubling", false, 1, 1, 2, AT_LEAST, 8},
                      GrowCase{"full_bytes_exact", false, 10, 10, 11, EXACT, 11},
                      GrowCase{"empty_rows_at_least_floor", true, 0, 0, 1, AT_LEAST, 4},
                      GrowCase{"empty_rows_exact", true, 0, 0, 2, EXACT, 2},
                      GrowCase{"full_rows_doubles", true, 4, 4, 5, AT_LEAST, 8},
                      GrowCase{"rows_within_free_capacity", true, 1, 3, 3, EXACT, 3},
                      GrowCase{"bytes_to_a_mebibyte", false, 10, 10, 1 << 20, EXACT, 1 << 20},
                      GrowCase{"mebibyte_of_bytes_doubles", false, 100, 1 << 20, (1 << 20) + 1,
                               AT_LEAST, 2 << 20},
                      GrowCase{"rows_past_a_mebibyte", true, 4, 4, 20000, EXACT, 20000},
                      GrowCase{"many_rows_double", true, 4, 20000, 20001, AT_LEAST, 40000}),
    [](const auto& info) { return std::string(info.param.name); });

// Afterwards the vector names the plugin's own table, also when the target
// asks for nothing new (an empty vector whose table is another library's).
TEST(Growth, NamesThePluginsTableAlsoWhenNothingHadToGrow) {
    for (GrowMode mode : {EXACT, AT_LEAST}) {
        AbiVec<uint8_t> vec{unallocated_buffer<uint8_t>(), 0, 0, &testing::FOREIGN_TABLE};
        // A target of 0 needs no memory, yet the table pointer must change from the foreign table
        // to the plugin's.
        BYTE_TABLE.grow_capacity_to(&vec, 0, mode);
        EXPECT_EQ(vec.capacity, 0u);
        EXPECT_EQ(vec.vtable, &BYTE_TABLE);
    }
}

TEST(Shrink, EmptyRowsFreeTheBuffer) {
    // There is capacity for 5 rows but no row in it, so shrinking must free the buffer and put the
    // placeholder address back. Nothing is left to destroy afterwards.
    AbiVec<Match> rows = prepared(MATCH_TABLE, 0, 5);
    MATCH_TABLE.shrink_to_fit(&rows);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rows.buffer), 8u);
    EXPECT_EQ(rows.capacity, 0u);
    EXPECT_EQ(rows.length, 0u);
    EXPECT_EQ(rows.vtable, &MATCH_TABLE);
}

TEST(Shrink, ReallocatesToTheLengthAndKeepsTheElements) {
    AbiVec<uint8_t> bytes = prepared(BYTE_TABLE, 3, 8);
    BYTE_TABLE.shrink_to_fit(&bytes);
    EXPECT_EQ(bytes.capacity, 3u);
    EXPECT_EQ(std::memcmp(bytes.buffer, "abc", 3), 0);

    uint8_t* before = bytes.buffer;
    BYTE_TABLE.shrink_to_fit(&bytes);  // already tight: nothing changes
    // An unchanged address shows that a vector already at its length is not reallocated.
    EXPECT_EQ(bytes.buffer, before);
    EXPECT_EQ(bytes.capacity, 3u);
    BYTE_TABLE.destructor(&bytes);
}

// A title may be most of a 64 MiB reply: a buffer that large shrinks to a
// small one, and an empty one goes, as any other does.
TEST(Shrink, LargeBuffersShrinkToTheLength) {
    AbiVec<uint8_t> bytes = prepared(BYTE_TABLE, 3, 16 << 20);
    BYTE_TABLE.shrink_to_fit(&bytes);
    EXPECT_EQ(bytes.capacity, 3u);
    EXPECT_EQ(std::memcmp(bytes.buffer, "abc", 3), 0);
    BYTE_TABLE.destructor(&bytes);

    AbiVec<Match> rows = prepared(MATCH_TABLE, 0, 100000);
    MATCH_TABLE.shrink_to_fit(&rows);
    EXPECT_EQ(rows.capacity, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rows.buffer), 8u);
}

TEST(Destructor, DestroysEveryRowThroughEachStringsOwnTable) {
    foreign_destroyed().clear();
    AbiVec<Match> rows = empty_rows();
    push(rows, make_match(foreign_string("t0"), some(foreign_string("d0")),
                          some(foreign_string("i0")), some(uint64_t{0})));
    push(rows,
         make_match(foreign_string("t1"), none<AbiString>(), none<AbiString>(), none<uint64_t>()));
    MATCH_TABLE.destructor(&rows);
    // Rows are destroyed from the first to the last, and within a row the order is title,
    // description, icon. The strings reach the foreign table although the rows themselves belong
    // to MATCH_TABLE.
    EXPECT_EQ(foreign_destroyed(), (std::vector<std::string>{"t0", "d0", "i0", "t1"}));
}

TEST(TypeId, BothTablesNameTheSameLibrary) {
    TypeIdRecord a = BYTE_TABLE.type_id();
    TypeIdRecord b = MATCH_TABLE.type_id();
    EXPECT_NE(a.library_identity, nullptr);
    // The identity is compared as a pointer, so both tables must return the same address, not just
    // equal content.
    EXPECT_EQ(a.library_identity, b.library_identity);
    EXPECT_EQ(std::memcmp(a.type_fingerprint, b.type_fingerprint, 16), 0);
    EXPECT_EQ(BYTE_TABLE.head.accessible_fields, 15u);
    EXPECT_EQ(MATCH_TABLE.head.accessible_fields, 15u);
}

// A fatal failure inside a table function ends the process through the guard.
class TableFailure : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

constexpr bool SANITIZED_ALLOCATOR =
    tessaly::test::ADDRESS_SANITIZER || tessaly::test::THREAD_SANITIZER;

// This is a regular expression, hence the escaped dots, and the closing $ allows no output after
// the guard's last line.
constexpr const char* GUARD_TEXT =
    "Attempted to panic across the ffi boundary\\.\nAborting to handle the panic\\.\\.\\.\n\n$";

TEST_F(TableFailure, CapacityOverflowEndsTheProcess) {
    // The element count itself fits in 64 bits, but multiplied by the size of a Match it does not,
    // so the failure comes before any allocation.
    EXPECT_EXIT(
        {
            AbiVec<Match> rows = empty_rows();
            MATCH_TABLE.grow_capacity_to(&rows, UINT64_MAX / 2, GrowMode::exact);
        },
        ::testing::ExitedWithCode(1),
        std::string(
            "fatal failure: capacity overflow, at .*\nfile:.*vectors\\.cpp\nline:[0-9]+\n") +
            GUARD_TEXT);
}

TEST_F(TableFailure, DoublingOverflowEndsTheProcess) {
    // A capacity no real buffer has; only the arithmetic is reached.
    AbiVec<uint8_t> bytes = empty_string().inner;
    // The target is one more than the capacity, so growth is needed, and doubling the capacity no
    // longer fits in 64 bits. The buffer is still the placeholder, so this vector must be neither
    // read nor destroyed.
    bytes.length = UINT64_MAX - 1;
    bytes.capacity = UINT64_MAX - 1;
    EXPECT_EXIT(BYTE_TABLE.grow_capacity_to(&bytes, UINT64_MAX, GrowMode::at_least),
                ::testing::ExitedWithCode(1), "capacity overflow");
}

TEST_F(TableFailure, RefusedAllocationEndsTheProcess) {
    if (SANITIZED_ALLOCATOR) {
        GTEST_SKIP() << "the sanitizer's allocator reports an oversized request itself";
    }
    AbiVec<uint8_t> bytes = empty_string().inner;
    // PTRDIFF_MAX bytes pass the overflow check, so the request reaches the allocator and the
    // other failure message is expected.
    EXPECT_EXIT(BYTE_TABLE.grow_capacity_to(&bytes, uint64_t{PTRDIFF_MAX}, GrowMode::exact),
                ::testing::ExitedWithCode(1), "allocation refused");
}

}  // namespace
}  // namespace tessaly::boundary
