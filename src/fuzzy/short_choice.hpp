#pragma once
// The score matrix of a short ASCII choice, where a row's matches fit one
// machine word: no buffers, and the cell a later column depends on is found
// with one bit scan instead of a walk. In a row, m_score is IMPOSSIBLE_SCORE
// and carried_bonus 0 wherever the row's pattern character does not match,
// and p_score only falls by gap_extend per column there, so a run of such
// columns is one arithmetic step; exact while RowCosts::fits holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzzy/row_costs.hpp"

namespace tessaly::fuzzy {

inline constexpr std::size_t SHORT_CHOICE = 63;

// The best m_score of the last row for an ASCII choice of at most
// SHORT_CHOICE characters; `first` holds the prefilter's first positions.

std::int32_t score_short(std::basic_string_view<unsigned char> choice,
                         std::basic_string_view<unsigned char> pattern, const std::size_t* first,
                         bool case_sensitive, const RowCosts& costs) noexcept;

}  // namespace tessaly::fuzzy
