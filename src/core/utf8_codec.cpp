/*
 * Turns UTF-8 bytes into one output element per code point, tests text for pure ASCII, and encodes
 * single code points back to bytes. Both decoders share one template and differ only in the
 * element type and in the function that maps each code point decoded from a byte above ASCII. The
 * template takes ASCII in blocks of sixteen, then eight, and falls back to one sequence at a time.
 * Nothing here allocates except the string that the encoder appends to, and no state is kept
 * between calls.
 */
#include "core/utf8_codec.hpp"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace tessaly {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// The copy through memcpy allows any alignment. Byte order does not matter, since HIGH_BITS tests
// the same bit in every byte.
std::uint64_t load8(const unsigned char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

}  // namespace

namespace {

// One decoder for both outputs, so they agree on every text, broken or not.
template <class Out, class Narrow>
std::size_t decode_into(std::string_view text, Out* out, Narrow narrow) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    Out* const first = out;
    while (p < end) {
        // Window titles are mostly ASCII: runs of it are copied sixteen bytes
        // at a time. A block is stored whole even when only its start is
        // ASCII; the rest is written again below, and the store stays inside
        // `out`, which has room for every byte of the text.
        while (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
            // Bit k of `high` is the top bit of byte k, so the lowest set bit counts the ASCII
            // bytes in front: a block starting "abc" and then 0xC3 gives 3. Zero is handled apart
            // because __builtin_ctz is undefined for it.
            const unsigned ascii = high == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(high));
            if constexpr (sizeof(Out) == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            } else {
                for (int k = 0; k < 16; ++k) {
                    out[k] = static_cast<Out>(p[k]);
                }
            }
            out += ascii;
            p += ascii;
            if (ascii < 16) {
                break;
            }
        }
        // Runs at most once: either fewer than sixteen bytes are left, or `p` stands on a byte
        // above ASCII and the test fails at once.
        while (end - p >= 8 && (load8(p) & HIGH_BITS) == 0) {
            for (int k = 0; k < 8; ++k) {
                out[k] = static_cast<Out>(p[k]);
            }
            out += 8;
            p += 8;
        }
        // The block loops can consume the text exactly, and `*p` would then lie past its end.
        if (p == end) {
            break;
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *out++ = static_cast<Out>(lead);
            ++p;
            continue;
        }
        int extra;
        char32_t c;
        if (lead >= 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else if (lead >= 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else {
            // A stray continuation byte: taken as it is.
            extra = 0;
            c = lead;
        }
        ++p;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. A
        // sequence cut short ends at the first byte that is no continuation, which is left for the
        // next round; the bits gathered so far are still written as one element.
        for (; extra > 0 && p < end && (*p & 0xC0) == 0x80; --extra, ++p) {
            c = (c << 6) | (*p & 0x3F);
        }
        *out++ = narrow(c);
    }
    return static_cast<std::size_t>(out - first);
}

}  // namespace

std::size_t decode_utf8(std::string_view text, char32_t* out) noexcept {
    return decode_into(text, out, [](char32_t c) { return c; });
}

std::size_t decode_narrow(std::string_view text, unsigned char* out,
                          std::u32string_view kept) noexcept {
    return decode_into(text, out, [kept](char32_t c) {
        if (c < 0x80) {
            return static_cast<unsigned char>(c);
        }
        // `kept` holds a pattern's few characters above ASCII: a short walk.
        for (std::size_t k = 0; k < kept.size(); ++k) {
            // The index picks the byte, so the order of `kept` matters to whoever reads the
            // result: kept[2] becomes 0x83. An index of 127 would wrap to 0, hence the limit
            // NARROW_KEPT_MOST.
            if (kept[k] == c) {
                return static_cast<unsigned char>(NARROW_KEPT + k);
            }
        }
        return NARROW_OTHER;
    });
}

bool is_ascii(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // Blocks are OR-ed together and tested once after the loop, so a high bit anywhere survives to
    // the test.
    __m128i wide = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    if (_mm_movemask_epi8(wide) != 0) {
        return false;
    }
    std::uint64_t acc = 0;
    for (; end - p >= 8; p += 8) {
        acc |= load8(p);
    }
    for (; p < end; ++p) {
        // A tail byte lands in the lowest byte of `acc`, which HIGH_BITS covers too. Empty text
        // leaves zero and counts as ASCII.
        acc |= *p;
    }
    return (acc & HIGH_BITS) == 0;
}

std::size_t utf8_sequence_length(unsigned char lead) noexcept {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

}  // namespace tessaly
