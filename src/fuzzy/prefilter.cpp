#include "fuzzy/prefilter.hpp"

#include <cstring>

#include "fuzzy/char_class.hpp"

namespace tessaly::fuzzy {

template <class Ch>
bool cheap_matches_into(std::basic_string_view<Ch> candidate, std::basic_string_view<Ch> pattern,
                        bool case_sensitive, std::size_t* first_positions) noexcept {
    std::size_t next = 0;
    const std::size_t n = pattern.size();
    for (std::size_t j = 0; j < candidate.size() && next < n; ++j) {
        if (chars_match(candidate[j], pattern[next], case_sensitive)) {
            first_positions[next++] = j;
        }
    }
    return next == n;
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

bool ascii_subsequence(std::string_view candidate, std::string_view pattern,
                       bool case_sensitive) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(candidate.data());
    const auto* const end = p + candidate.size();
    for (const char pc : pattern) {
        auto want = static_cast<unsigned char>(pc);
        const bool letter = (want | 0x20) >= 'a' && (want | 0x20) <= 'z';
        if (case_sensitive || !letter) {
            // One exact byte: memchr scans it many bytes at a time.
            const void* hit = std::memchr(p, want, static_cast<std::size_t>(end - p));
            if (hit == nullptr) {
                return false;
            }
            p = static_cast<const unsigned char*>(hit) + 1;
            continue;
        }
        // For a letter, b | 0x20 equals the lower-case letter exactly when b is
        // that letter in either case.
        want |= 0x20;
        while (p < end && (*p | 0x20) != want) {
            ++p;
        }
        if (p == end) {
            return false;
        }
        ++p;
    }
    return true;
}

}  // namespace tessaly::fuzzy
