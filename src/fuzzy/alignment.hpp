#pragma once
// Which characters of a choice the pattern's best-scoring alignment matches:
// the score's own programme, cell for cell, with each cell's two choices kept
// so that the alignment can be walked back from its end. What is marked as
// matched is then exactly what scored. Worked out only for rows that are
// shown marked, never to decide whether a choice matches.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzzy/matcher.hpp"
#include "fuzzy/pattern.hpp"

namespace tessaly::fuzzy {

// The most cells (pattern characters times choice bytes) whose choices are
// kept, two bits each: 4 MiB; and the longest choice decoded for them. A
// longer alignment gives its score and no positions.
inline constexpr std::size_t MAX_ALIGNMENT_CELLS = std::size_t{1} << 24;
inline constexpr std::size_t MAX_ALIGNMENT_CHOICE_BYTES = std::size_t{1} << 20;

struct Alignment {
    std::int64_t score;
    // The choice position, in code points, of each pattern character in
    // turn: rising, one per pattern character. Empty for an empty pattern, an
    // alignment past those bounds, and one whose best end no real
    // alignment reaches (a gap of tens of thousands of characters scores
    // below the unreachable cells' value).
    std::vector<std::size_t> positions;
};

// The alignment of the full score matrix under the scorer's settings and case
// rule; its score is fuzzy_match's for a scorer without a cell limit. Where
// several alignments score the best, the one the matrix keeps: the rightmost
// end, a run before a gap, and a gap opened before one extended. None when
// the pattern does not match.
std::optional<Alignment> best_alignment(const VorloMatcherV2& scorer, std::string_view choice,
                                        const PreparedPattern& pattern);

// The positions of the default scorer's best alignment of `pattern`, as
// typed, in `choice` (both UTF-8), in code points: what a row shows as
// matched. None when the pattern does not match.
std::optional<std::vector<std::size_t>> matched_positions(std::string_view choice,
                                                          std::string_view pattern);

}  // namespace tessaly::fuzzy
