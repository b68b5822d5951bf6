/*
 * Checks strings the host allocates for the plugin boundary, working on them through the vtable
 * each string carries, as a plugin would. Each accounting test takes a snapshot of the host's
 * ledger first and compares differences afterwards, because the counters are shared by the process
 * and other tests may have moved them. The growth cases build a string with a chosen length and
 * capacity, grow it, shrink it and destroy it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "strings.hpp"

namespace tessaly::host {
namespace {

using boundary::AbiString;
using boundary::GrowMode;

// Reads by length; the buffer is not assumed to end in a null byte.
std::string text_of(const AbiString& s) {
    return std::string(reinterpret_cast<const char*>(s.inner.buffer), s.inner.length);
}

void destroy(AbiString& s) {
    s.inner.vtable->destructor(&s.inner);
}

TEST(HostStrings, EveryStringComesBackThroughTheLedgerOnce) {
    StringAccount before = host_string_account();
    AbiString a = make_host_string("config dir");
    AbiString empty = make_host_string("");
    EXPECT_EQ(text_of(a), "config dir");
    EXPECT_EQ(a.inner.capacity, 10u);
    // An empty host string still owns a byte, so it keeps an address of its own.
    EXPECT_EQ(empty.inner.length, 0u);
    EXPECT_EQ(empty.inner.capacity, 1u);
    EXPECT_NE(empty.inner.buffer, a.inner.buffer);
    EXPECT_EQ(host_string_account().live(), before.live() + 2);

    // Both values point at one buffer, so three destroy calls follow for two strings made. The
    // extra one must show up as one fault and leave the destroyed count at 2.
    AbiString copy = a;  // the same string seen twice, as a faulty plugin might
    destroy(a);
    destroy(copy);
    destroy(empty);
    StringAccount after = host_string_account();
    EXPECT_EQ(after.made - before.made, 2u);
    EXPECT_EQ(after.destroyed - before.destroyed, 2u);
    EXPECT_EQ(after.faults - before.faults, 1u);
}

TEST(HostStrings, TableReportsTheHostIdentity) {
    AbiString s = make_host_string("x");
    boundary::TypeIdRecord id = s.inner.vtable->type_id();
    boundary::TypeIdRecord again = host_type_id();
    EXPECT_NE(id.library_identity, nullptr);
    EXPECT_EQ(id.library_identity, again.library_identity);
    EXPECT_EQ(std::memcmp(id.type_fingerprint, again.type_fingerprint, 16), 0);
    EXPECT_EQ(s.inner.vtable->head.accessible_fields, 15u);
    destroy(s);
}

struct GrowCase {
    const char* name;
    uint64_t length, capacity, target;
    GrowMode mode;
    uint64_t want_capacity;
};

void PrintTo(const GrowCase& c, std::ostream* os) {
    *os << c.name;
}

class HostStringGrowth : public testing::TestWithParam<GrowCase> {};

// The host's table follows the same growth rule as the plugin's, so a plugin
// that grows a host string finds what it expects; the text survives every move.
TEST_P(HostStringGrowth, KeepsTextAndTracking) {
    const GrowCase& c = GetParam();
    StringAccount before = host_string_account();
    AbiString s = make_host_string(std::string(c.capacity, 'q'));
    // Lowering the length by hand makes free capacity: 2 of 6 bytes used leaves 4 spare, so a
    // target of 5 needs no move.
    s.inner.length = c.length;
    s.inner.vtable->grow_capacity_to(&s.inner, c.target, c.mode);
    EXPECT_EQ(s.inner.capacity, c.want_capacity);
    EXPECT_EQ(text_of(s), std::string(c.length, 'q'));
    s.inner.vtable->shrink_to_fit(&s.inner);
    EXPECT_EQ(s.inner.capacity, std::max<uint64_t>(c.length, 1));
    destroy(s);
    StringAccount after = host_string_account();
    EXPECT_EQ(after.destroyed - before.destroyed, 1u);
    EXPECT_EQ(after.faults, before.faults);
}

// Growth with at_least takes the largest of the target, twice the old capacity and 8: from 1 to 3
// gives 8, from 10 to 11 gives 20, from 10 to 30 gives 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostStringGrowth,
    testing::Values(GrowCase{"TargetBelowLength", 4, 4, 2, GrowMode::at_least, 4},
                    GrowCase{"WithinFreeCapacity", 2, 6, 5, GrowMode::exact, 6},
                    GrowCase{"ExactFromOneByte", 1, 1, 3, GrowMode::exact, 3},
                    GrowCase{"AtLeastFloorOfEight", 1, 1, 3, GrowMode::at_least, 8},
                    GrowCase{"AtLeastDoubles", 10, 10, 11, GrowMode::at_least, 20},
                    GrowCase{"AtLeastNeedWins", 10, 10, 30, GrowMode::at_least, 30}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::host
