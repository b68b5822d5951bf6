#include "candidate_scan.hpp"

#include <cstring>

namespace tessaly::filter {

namespace {

// How often a byte turns up in window titles and text at large, roughly (a
// letter in English text per mille, an upper-case letter an eighth of its
// lower case). Only the order matters: the scan waits for the byte it meets
// least often.
unsigned commonness(unsigned char b) {
    static constexpr unsigned short LOWER[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                                 67, 75, 19, 1,  60, 63,  91, 28, 10, 24, 2, 20, 1};
    if (b >= 'a' && b <= 'z') {
        return LOWER[b - 'a'];
    }
    if (b >= 'A' && b <= 'Z') {
        return LOWER[b - 'A'] / 8 + 1;
    }
    if (b >= '0' && b <= '9') {
        return 10;
    }
    switch (b) {
        case ' ':
            return 180;
        case ':':  // every row is "class: title"
            return 60;
        case '-':
        case '.':
        case '/':
            return 20;
        default:
            break;
    }
    if (b >= 0x80) {
        // The lead bytes of Latin letters and of punctuation (é, —) are met
        // more often than any one continuation byte.
        return b == 0xC3 || b == 0xE2 ? 12 : 5;
    }
    return 3;
}

}  // namespace

bool CandidateScan::usable(std::string_view pattern) {
    if (pattern.empty()) {
        return false;
    }
    return pattern.find('\n') == std::string_view::npos;
}

CandidateScan::CandidateScan(std::string_view pattern, bool case_sensitive) {
    unsigned least = ~0u;
    for (const char c : pattern) {
        const auto b = static_cast<unsigned char>(c);
        const fuzzy::FoldedChar want = fuzzy::FoldedChar::of(b, case_sensitive);
        wanted_.push_back(Wanted{fuzzy::FoldedBytes::of(want), want});
        const unsigned often =
            want.fold != 0 ? commonness(static_cast<unsigned char>(want.want)) +
                                 commonness(static_cast<unsigned char>(want.want & ~0x20u))
                           : commonness(b);
        if (often < least) {
            least = often;
            rarest_ = wanted_.size() - 1;
        }
    }
}

void CandidateScan::learn_from(std::string_view sample) {
    std::size_t count[256] = {};
    for (const char c : sample) {
        ++count[static_cast<unsigned char>(c)];
    }
    const std::size_t from_text = rarest_;
    std::size_t least = ~std::size_t{0};
    for (std::size_t k = 0; k < wanted_.size(); ++k) {
        const fuzzy::FoldedChar& want = wanted_[k].one;
        const std::size_t seen = want.fold != 0 ? count[want.want] + count[want.want & ~0x20u]
                                                : count[want.want];
        // Ties keep the choice made from text at large.
        if (seen < least || (seen == least && k == from_text)) {
            least = seen;
            rarest_ = k;
        }
    }
}

const char* CandidateScan::find_rarest(const char* p, const char* const end) const {
    const Wanted& w = wanted_[rarest_];
    if (w.one.fold == 0) {
        const void* hit = std::memchr(p, static_cast<int>(w.one.want), static_cast<std::size_t>(end - p));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    }
    const auto* at = reinterpret_cast<const unsigned char*>(p);
    // Four blocks a step, one branch for all of them.
    for (; end - p >= 64; p += 64, at += 64) {
        const __m128i m0 = w.bytes.matching(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
        const __m128i m1 = w.bytes.matching(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)));
        const __m128i m2 = w.bytes.matching(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32)));
        const __m128i m3 = w.bytes.matching(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 48)));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) != 0) {
            const unsigned long long bits =
                static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(m0))) |
                static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(m1))) << 16 |
                static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(m2))) << 32 |
                static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(m3))) << 48;
            return p + __builtin_ctzll(bits);
        }
    }
    for (; end - p >= 16; p += 16, at += 16) {
        if (const unsigned bits = w.bytes.hits(at); bits != 0) {
            return p + __builtin_ctz(bits);
        }
    }
    for (; p < end; ++p, ++at) {
        if (w.one.matches(*at)) {
            return p;
        }
    }
    return end;
}

bool CandidateScan::holds_pattern(const char* line, const char* const line_end) const {
    const auto* at = reinterpret_cast<const unsigned char*>(line);
    const auto* const stop = reinterpret_cast<const unsigned char*>(line_end);
    for (const Wanted& w : wanted_) {
        for (;;) {
            if (stop - at >= 16) {
                if (const unsigned bits = w.bytes.hits(at); bits != 0) {
                    at += __builtin_ctz(bits) + 1;
                    break;
                }
                at += 16;
            } else if (at == stop) {
                return false;
            } else if (w.one.matches(*at++)) {
                break;
            }
        }
    }
    return true;
}

const char* CandidateScan::first_candidate(const char* p, const char* const end) const {
    while (p < end) {
        const char* const hit = find_rarest(p, end);
        if (hit == end) {
            return end;
        }
        // Back to the start of the line the byte is in, on to its end: a
        // line's worth of bytes, whatever was passed over before it.
        const void* before = memrchr(p, '\n', static_cast<std::size_t>(hit - p));
        const char* const line = before != nullptr ? static_cast<const char*>(before) + 1 : p;
        const auto* line_end =
            static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
        if (holds_pattern(line, line_end)) {
            return line;
        }
        p = line_end + 1;
    }
    return end;
}

}  // namespace tessaly::filter
