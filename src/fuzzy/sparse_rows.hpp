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

#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/scratch.hpp"

namespace tessaly::fuzzy {

// The settings as the rows use them.
struct RowCosts {
    std::int32_t gap_extend;
    std::int32_t open_cost;  // gap_open + gap_extend, for the first skipped column
    std::int32_t run_bonus;
    std::int32_t exact_reward;
    std::int32_t folded_reward;
    std::int32_t first_bonus;    // the first choice character's position bonus
    std::int32_t role_bonus[4];  // by WordRole
    // No term added to a cell along a path is larger than this.
    std::int64_t step;

    // Whether the sparse rows give the full rows' score for a choice of
    // `choice_size` characters. A cell's value is its row's start value plus
    // one term per column along some path; within this bound no sum wraps,
    // so one arithmetic step for a run of columns equals their column-by-column
    // additions. Gaps that gain would break the steps' form.
    bool fits(std::size_t choice_size) const noexcept {
        return gap_extend <= 0 && choice_size <= (std::size_t{1} << 24) &&
               -std::int64_t{IMPOSSIBLE_SCORE} + static_cast<std::int64_t>(choice_size + 3) * step <
                   std::int64_t{INT32_MAX};
    }
};

RowCosts row_costs(const ScoreSettings& settings) noexcept;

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
