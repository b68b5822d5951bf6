#pragma once
// FoldedChar over sixteen bytes at once, for the byte scans. Serves any
// pattern byte: FoldedChar folds only the ASCII letters, so every other byte,
// those of multi-byte characters included, compares exactly.

#include <emmintrin.h>

#include "fuzzy/char_class.hpp"

namespace tessaly::fuzzy {

struct FoldedBytes {
    __m128i want;
    __m128i fold;

    // `c` must be a byte: a pattern byte prepared by FoldedChar::of.
    static FoldedBytes of(FoldedChar c) noexcept {
        return FoldedBytes{_mm_set1_epi8(static_cast<char>(c.want)),
                           _mm_set1_epi8(static_cast<char>(c.fold))};
    }

    // 0xFF in every byte of the block that matches, 0 elsewhere.
    __m128i matching(__m128i block) const noexcept {
        return _mm_cmpeq_epi8(_mm_or_si128(block, fold), want);
    }
    // Bit k set when byte k of the block matches.
    unsigned hits(__m128i block) const noexcept {
        return static_cast<unsigned>(_mm_movemask_epi8(matching(block)));
    }
    unsigned hits(const unsigned char* at) const noexcept {
        return hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    }
};

}  // namespace tessaly::fuzzy
