#pragma once
// The cell of the score matrix and the cells every row starts from.

#include <cstdint>

namespace tessaly::fuzzy {

// The score of a cell that no alignment reaches.
inline constexpr std::int32_t IMPOSSIBLE_SCORE = -32768;

struct MatrixCell {
    std::int32_t m_score;
    std::int32_t p_score;
    std::int32_t carried_bonus;
    bool m_via_skip;
    bool p_via_skip;
};

// A row as the column-by-column programme holds it where most columns do not
// match: its last worked-out column and that cell (whose flags nothing
// reads). Every column after it, up to the row's next match, is a gap cell
// that follows from it in one step.
struct OpenRow {
    std::int32_t m_score;
    std::int32_t p_score;
    std::int32_t carried_bonus;
    std::uint32_t at;
};

// A row's edge cell, left of the first column its pattern character can take:
// nothing reaches it.
inline constexpr MatrixCell EDGE_CELL{IMPOSSIBLE_SCORE, IMPOSSIBLE_SCORE, 0, false, false};

// A cell of the row before the first pattern character: skipping any number
// of leading choice characters costs one gap_extend in all.
constexpr MatrixCell initial_cell(std::int32_t gap_extend) {
    return MatrixCell{IMPOSSIBLE_SCORE, gap_extend, 0, false, false};
}

}  // namespace tessaly::fuzzy
