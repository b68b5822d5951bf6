#pragma once
// The scorer's nine weights. The scorer is built with these defaults and the
// plugin never changes them.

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

    bool operator==(const ScoreSettings&) const = default;
};

}  // namespace tessaly::fuzzy
