#pragma once
// The score matrix column by column. A cell reads only its left neighbour
// (same pattern character, previous choice character) and, where its
// characters match, its diagonal one (previous pattern character, previous
// choice character), so the rows' programme runs just as well one choice
// character at a time: one column is held, as long as the pattern, and the
// choice is read once, front to back, as it comes. The greedy first positions
// are found in the same pass: pattern character i's row opens, with its edge
// cell, at the first column the prefilter would give it.
//
// Beyond the last position each pattern character can take, its row holds
// cells that the rows' programme leaves out; no cell it keeps reads them, and
// the last row has no match there, so the score is the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/cancel.hpp"
#include "fuzzy/choice_pieces.hpp"
#include "fuzzy/row_costs.hpp"
#include "fuzzy/scratch.hpp"

namespace tessaly::fuzzy {

struct ColumnOptions {
    // Every cell of every open row, as the matrix is written; otherwise only
    // the rows whose character matches each column, which is exact where
    // RowCosts::fits holds for the choice's length.
    bool every_cell = false;
    // Prints each column to standard output (every_cell only).
    bool debug_dump = false;
    // Looked at every so many cells; once raised the call ends with no score.
    const CancelSignal* cancel = nullptr;
};

// The best m_score of the last row, or nothing when the pattern (not empty)
// is not a subsequence of the choice or the cancel signal was raised.
template <class Ch>
std::optional<std::int32_t> score_columns(ChoicePieces<Ch> choice,
                                          std::basic_string_view<Ch> pattern, bool case_sensitive,
                                          const RowCosts& costs, ColumnOptions options,
                                          ScratchBuffers& scratch);

}  // namespace tessaly::fuzzy
