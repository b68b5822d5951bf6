#pragma once
// Small helpers shared by the full and the sparse score rows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly::fuzzy::detail {

// Score arithmetic is plain 32-bit two's-complement addition. Done in unsigned
// so that a pathological text (tens of millions of characters) wraps instead
// of overflowing a signed integer.
constexpr std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Grows a buffer to at least `size` elements and never shrinks it, so a
// thread's buffers end up as large as its largest text and are not refilled
// with zeros on every call.
template <class T>
T* room(std::vector<T>& buffer, std::size_t size) {
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return buffer.data();
}

}  // namespace tessaly::fuzzy::detail
