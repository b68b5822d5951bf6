/*
 * Decides in one greedy left-to-right pass whether a pattern occurs in order within a candidate,
 * and where. The cheap_matches pair works on characters and records each position taken; the
 * byte_subsequence pair works on raw bytes through find_byte and can take a candidate split into
 * parts. No state is kept between calls. Taking the leftmost match each time is enough, because a
 * later one would only leave less text for the rest of the pattern.
 */
#include "fuzzy/prefilter.hpp"

#include "fuzzy/char_class.hpp"
#include "fuzzy/folded_bytes.hpp"

namespace tessaly::fuzzy {

// For candidate "abcb" and pattern "bb" this stores 1 and 3. On failure the positions matched so
// far have already been written, so first_positions means nothing unless the result is true.
template <class Ch>
bool cheap_matches_into(std::basic_string_view<Ch> candidate, std::basic_string_view<Ch> pattern,
                        bool case_sensitive, std::size_t* first_positions) noexcept {
    const std::size_t n = pattern.size();
    // An empty pattern matches anything, and pattern[0] below must not be read.
    if (n == 0) {
        return true;
    }
    std::size_t next = 0;
    FoldedChar want = FoldedChar::of(pattern[0], case_sensitive);
    for (std::size_t j = 0; j < candidate.size(); ++j) {
        if (want.matches(candidate[j])) {
            first_positions[next] = j;
            if (++next == n) {
                return true;
            }
            want = FoldedChar::of(pattern[next], case_sensitive);
        }
    }
    return false;
}

template bool cheap_matches_into<char32_t>(std::u32string_view, std::u32string_view, bool,
                                           std::size_t*) noexcept;
template bool cheap_matches_into<unsigned char>(std::basic_string_view<unsigned char>,
                                                std::basic_string_view<unsigned char>, bool,
                                                std::size_t*) noexcept;

std::optional<std::vector<std::size_t>> cheap_matches(std::u32string_view candidate,
                                                      std::u32string_view pattern,
                                                      bool case_sensitive) {
    std::vector<std::size_t> first_positions(pattern.size());
    if (!cheap_matches_into(candidate, pattern, case_sensitive, first_positions.data())) {
        return std::nullopt;
    }
    return first_positions;
}

namespace {

// The first byte in [p, end) that `want` matches, or end. Sixteen bytes at a
// time; the tail is taken with one load that ends at `end` and overlaps bytes
// already seen, so nothing outside the text is ever read.
const unsigned char* find_byte(const unsigned char* p, const unsigned char* const text_begin,
                               const unsigned char* const end, FoldedChar want) noexcept {
    const FoldedBytes wanted = FoldedBytes::of(want);
    for (; end - p >= 16; p += 16) {
        const unsigned hits = wanted.hits(p);
        if (hits != 0) {
            return p + __builtin_ctz(hits);
        }
    }
    if (p == end) {
        return end;
    }
    if (end - text_begin >= 16) {
        const unsigned char* const window = end - 16;
        // Bits below `seen` belong to bytes before p and are shifted out, so bit 0 then stands for
        // p. In a 20-byte text with p at 16, the window starts at 4 and seen is 12; a hit at byte
        // 18 is bit 14, becomes bit 2 and gives p + 2.
        const auto seen = static_cast<unsigned>(p - window);
        const unsigned fresh = wanted.hits(window) >> seen;
        return fresh != 0 ? p + __builtin_ctz(fresh) : end;
    }
    while (p < end && !want.matches(*p)) {
        ++p;
    }
    return p;
}

}  // namespace

bool byte_subsequence(std::string_view candidate, std::string_view pattern, bool case_sensitive,
                      std::size_t* byte_positions) noexcept {
    const auto* const begin = reinterpret_cast<const unsigned char*>(candidate.data());
    const auto* const end = begin + candidate.size();
    const auto* p = begin;
    for (const char pc : pattern) {
        p = find_byte(p, begin, end,
                      FoldedChar::of(static_cast<unsigned char>(pc), case_sensitive));
        if (p == end) {
            return false;
        }
        if (byte_positions != nullptr) {
            *byte_positions++ = static_cast<std::size_t>(p - begin);
        }
        // Step past the byte taken, so a repeated pattern byte needs a second occurrence. p may
        // now equal end, for which find_byte returns end.
        ++p;
    }
    return true;
}

bool byte_subsequence(std::span<const std::string_view> parts, std::string_view pattern,
                      bool case_sensitive) noexcept {
    // Greedy: each part takes as many of the pattern's next bytes as it can.
    std::size_t found = 0;
    for (const std::string_view part : parts) {
        const auto* const begin = reinterpret_cast<const unsigned char*>(part.data());
        const auto* const end = begin + part.size();
        const auto* p = begin;
        while (found < pattern.size()) {
            p = find_byte(
                p, begin, end,
                FoldedChar::of(static_cast<unsigned char>(pattern[found]), case_sensitive));
            // This part is used up; the same pattern byte is looked for again from the start of
            // the next part.
            if (p == end) {
                break;
            }
            ++found;
            ++p;
        }
    }
    return found == pattern.size();
}

}  // namespace tessaly::fuzzy
