#pragma once
// The score matrix worked out only where it matters. In a row, m_score is
// IMPOSSIBLE_SCORE and carried_bonus 0 wherever the row's pattern character
// does not match, and p_score only falls by gap_extend per column there, so a
// run of such columns is one arithmetic step. The next row reads a cell only
// diagonally before one of its own matches, so each row computes its matches
// and hands on just the cells the next row reads, in column order: the work
// per row is the number of matches of two pattern characters, not the width.
//
// Exact only while no score can leave 32 bits and gaps never gain; fits()
// tells whether that holds, and the caller runs the full rows otherwise.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzzy/row_costs.hpp"
#include "fuzzy/scratch.hpp"

namespace tessaly::fuzzy {

// The best m_score of the last row over the columns the full rows would
// compute. `first` and `last` are the leftmost and rightmost positions each
// pattern character can take; the pattern is not empty.
template <class Ch>
std::int32_t score_sparse(std::basic_string_view<Ch> choice, std::basic_string_view<Ch> pattern,
                          const std::size_t* first, const std::size_t* last, bool case_sensitive,
                          const RowCosts& costs, ScratchBuffers& scratch);

// The same for an ASCII choice of at most SHORT_CHOICE characters, where a
// row's matches fit one machine word: no buffers, and the cell a later column
// depends on is found with one bit scan instead of a walk.
inline constexpr std::size_t SHORT_CHOICE = 63;

std::int32_t score_short(std::basic_string_view<unsigned char> choice,
                         std::basic_string_view<unsigned char> pattern, const std::size_t* first,
                         bool case_sensitive, const RowCosts& costs) noexcept;

}  // namespace tessaly::fuzzy
