#include "candidate_scan.hpp"

namespace tessaly::filter {

bool CandidateScan::usable(std::string_view pattern) {
    if (pattern.empty()) {
        return false;
    }
    return pattern.find('\n') == std::string_view::npos;
}

CandidateScan::CandidateScan(std::string_view pattern, bool case_sensitive) {
    for (const char c : pattern) {
        const fuzzy::FoldedChar want =
            fuzzy::FoldedChar::of(static_cast<unsigned char>(c), case_sensitive);
        wanted_.push_back(Wanted{fuzzy::FoldedBytes::of(want), want});
    }
}

const char* CandidateScan::first_candidate(const char* p, const char* const end) const {
    const __m128i newline = _mm_set1_epi8('\n');
    const std::size_t n = wanted_.size();
    const char* line = p;
    std::size_t k = 0;
    while (p < end) {
        // The next byte that is either the current pattern character or the
        // end of the line.
        const Wanted& w = wanted_[k];
        auto stops = [&](const char* at) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(block, newline), w.bytes.matching(block))));
        };
        const char* hit = end;
        // Two blocks a step: one branch for a typical line's worth of bytes.
        for (; end - p >= 32; p += 32) {
            const unsigned bits = stops(p) | (stops(p + 16) << 16);
            if (bits != 0) {
                hit = p + __builtin_ctz(bits);
                break;
            }
        }
        if (hit == end && end - p >= 16) {
            const unsigned bits = stops(p);
            if (bits != 0) {
                hit = p + __builtin_ctz(bits);
            } else {
                p += 16;
            }
        }
        if (hit == end) {
            for (; p < end; ++p) {
                const auto b = static_cast<unsigned char>(*p);
                if (b == '\n' || w.one.matches(b)) {
                    hit = p;
                    break;
                }
            }
            if (hit == end) {
                return end;
            }
        }
        p = hit + 1;
        if (*hit == '\n') {
            line = p;
            k = 0;
        } else if (++k == n) {
            return line;
        }
    }
    return end;
}

}  // namespace tessaly::filter
