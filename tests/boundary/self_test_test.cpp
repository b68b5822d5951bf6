/*
 * Checks the functions of SELF_TEST, which pack small structs of 16-bit fields into integers and
 * unpack them again. One test uses fixed numbers; the other computes each expected result from the
 * definition with shifts and masks, so the table is not compared with itself.
 */
#include "boundary/self_test.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tessaly::boundary {
namespace {

const AbiSelfTest& t() {
    return SELF_TEST;
}

// Takes the 16-bit field of n that starts at bit from: for 0x1122334455667788, f(n, 16) is 0x5566.
uint64_t f(uint64_t n, unsigned from) {
    return (n >> from) & 0xFFFF;
}

TEST(SelfTest, KnownValues) {
    EXPECT_EQ(t().t15(1, 2, 3, 4),
              1 + 2 * (uint64_t{1} << 16) + 3 * (uint64_t{1} << 32) + 4 * (uint64_t{1} << 48));
    // From the low end the fields are 5, 6, 7 and 0, and t8 takes the second and third, hence 6
    // and 7.
    uint64_t n = 5 | uint64_t{6} << 16 | uint64_t{7} << 32;
    U16x2 r = t().t8(n);
    EXPECT_EQ(r.a, 6);
    EXPECT_EQ(r.b, 7);
}

// Every entry against its definition, over inputs whose 16-bit fields differ.
TEST(SelfTest, EveryEntryMatchesItsDefinition) {
    for (uint64_t n :
         {uint64_t{0}, ~uint64_t{0}, uint64_t{0x1122334455667788}, uint64_t{0x8000FFFF00017FFF}}) {
        SCOPED_TRACE(n);
        uint16_t a = static_cast<uint16_t>(f(n, 0)), b = static_cast<uint16_t>(f(n, 16));
        uint16_t c = static_cast<uint16_t>(f(n, 32)), d = static_cast<uint16_t>(f(n, 48));
        uint32_t low = static_cast<uint32_t>(n);

        EXPECT_EQ(t().t1(U16x1{a}), a);
        // The widening comes before the shift, because a uint16_t would be promoted to int and
        // 0xFFFF shifted by 16 would not fit in its positive range.
        EXPECT_EQ(t().t2(U16x1{a}), uint32_t{a} << 16);
        EXPECT_EQ(t().t3(low).a, f(low, 0));
        EXPECT_EQ(t().t4(low).a, f(low, 16));
        EXPECT_EQ(t().t5(U16x2{a, b}), uint64_t{a} << 16 | uint64_t{b} << 32);
        EXPECT_EQ(t().t6(U16x2{a, b}), uint64_t{a} | uint64_t{b} << 32);
        EXPECT_EQ(t().t7(U16x2{a, b}), uint64_t{a} | uint64_t{b} << 16);
        EXPECT_EQ(t().t8(n).a, b);
        EXPECT_EQ(t().t8(n).b, c);
        EXPECT_EQ(t().t9(n).a, a);
        EXPECT_EQ(t().t9(n).b, c);
        EXPECT_EQ(t().t10(n).a, a);
        EXPECT_EQ(t().t10(n).b, b);
        EXPECT_EQ(t().t11(U16x1{a}, U16x1{b}), uint64_t{a} << 16 | uint64_t{b} << 48);
        EXPECT_EQ(t().t12(U16x1{a}, U16x1{b}), uint64_t{a} | uint64_t{b} << 32);
        EXPECT_EQ(t().t13(n).a.a, b);
        EXPECT_EQ(t().t13(n).b.a, d);
        EXPECT_EQ(t().t14(n).a.a, a);
        EXPECT_EQ(t().t14(n).b.a, c);
        EXPECT_EQ(t().t15(a, b, c, d), n);
    }
}

}  // namespace
}  // namespace tessaly::boundary
