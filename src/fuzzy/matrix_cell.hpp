#pragma once
// The scorer's settings and the cell of its score matrix.

#include <cstdint>

namespace tessaly::fuzzy {

struct ScoreSettings {
    std::int32_t match_reward = 16;
    std::int32_t gap_open = -3;
    std::int32_t gap_extend = -1;
    std::int32_t first_char_factor = 2;
    std::int32_t word_start_bonus = 8;
    std::int32_t after_punct_bonus = 7;
    std::int32_t camel_bonus = 6;
    std::int32_t run_bonus = 4;
    std::int32_t case_penalty = -2;
};

// The score of a cell that no alignment reaches.
inline constexpr std::int32_t IMPOSSIBLE_SCORE = -32768;

struct MatrixCell {
    std::int32_t m_score;
    std::int32_t p_score;
    std::int32_t carried_bonus;
    bool m_via_skip;
    bool p_via_skip;
};

}  // namespace tessaly::fuzzy
