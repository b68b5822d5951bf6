/*
 * Moves 16-bit fields between small records and integers at fixed shifts, so a disagreement over
 * how such records are passed or returned shows up as a wrong number. The functions keep no state
 * and are reached through SELF_TEST.
 */
#include "boundary/self_test.hpp"

#include <cstdint>

namespace tessaly::boundary {
namespace {

uint16_t bits(uint64_t n, unsigned from) {
    return static_cast<uint16_t>((n >> from) & 0xFFFF);
}

uint32_t t1(U16x1 r) {
    return r.a;
}
uint32_t t2(U16x1 r) {
    return static_cast<uint32_t>(r.a) << 16;
}
U16x1 t3(uint32_t n) {
    return {bits(n, 0)};
}
U16x1 t4(uint32_t n) {
    return {bits(n, 16)};
}
uint64_t t5(U16x2 r) {
    // Fields land in bits 16-31 and 32-47: {1, 2} gives 0x200010000, which t8 splits back into {1,
    // 2}.
    return static_cast<uint64_t>(r.a) << 16 | static_cast<uint64_t>(r.b) << 32;
}
uint64_t t6(U16x2 r) {
    return static_cast<uint64_t>(r.a) | static_cast<uint64_t>(r.b) << 32;
}
uint64_t t7(U16x2 r) {
    return static_cast<uint64_t>(r.a) | static_cast<uint64_t>(r.b) << 16;
}
U16x2 t8(uint64_t n) {
    return {bits(n, 16), bits(n, 32)};
}
U16x2 t9(uint64_t n) {
    return {bits(n, 0), bits(n, 32)};
}
U16x2 t10(uint64_t n) {
    return {bits(n, 0), bits(n, 16)};
}
uint64_t t11(U16x1 x, U16x1 y) {
    // Leaves bits 0-15 and 32-47 zero; t13 reads the same two positions.
    return static_cast<uint64_t>(x.a) << 16 | static_cast<uint64_t>(y.a) << 48;
}
uint64_t t12(U16x1 x, U16x1 y) {
    return static_cast<uint64_t>(x.a) | static_cast<uint64_t>(y.a) << 32;
}
U16x1x1 t13(uint64_t n) {
    return {{bits(n, 16)}, {bits(n, 48)}};
}
U16x1x1 t14(uint64_t n) {
    return {{bits(n, 0)}, {bits(n, 32)}};
}
uint64_t t15(uint16_t w, uint16_t x, uint16_t y, uint16_t z) {
    return static_cast<uint64_t>(w) | static_cast<uint64_t>(x) << 16 |
           static_cast<uint64_t>(y) << 32 | static_cast<uint64_t>(z) << 48;
}

}  // namespace

// Order matters: t5, t6 and t7 share a signature, so swapping them would still compile.
constinit const AbiSelfTest SELF_TEST = {&t1, &t2,  &t3,  &t4,  &t5,  &t6,  &t7, &t8,
                                         &t9, &t10, &t11, &t12, &t13, &t14, &t15};

}  // namespace tessaly::boundary
