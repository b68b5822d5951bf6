#pragma once
// The settings as the score rows use them: each reward and bonus worked out
// once per call, and looked up the same way by every version of the rows and
// by the fast path.

#include <cstddef>
#include <cstdint>

#include "fuzzy/char_class.hpp"
#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/score_settings.hpp"

namespace tessaly::fuzzy {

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

    // The reward of a choice character c matched to pattern character pc.
    // Under exact comparison a match means c == pc, so only a match made
    // without case can differ.
    template <class Ch>
    std::int32_t gain(Ch c, Ch pc) const noexcept {
        return c == pc ? exact_reward : folded_reward;
    }

    // The bonus of character c by its role after `previous`.
    std::int32_t role_bonus_of(char32_t previous, char32_t c) const noexcept {
        return role_bonus[static_cast<int>(word_role(previous, c))];
    }

    // The position bonus of choice position x (matrix column x + 1).
    template <class Ch>
    std::int32_t position_bonus(const Ch* choice, std::size_t x) const noexcept {
        return x == 0 ? first_bonus : role_bonus_of(choice[x - 1], choice[x]);
    }

    // Whether working out only the matching cells gives the score of every
    // cell for a choice of `choice_size` characters. A cell's value is its
    // row's start value plus one term per column along some path; within
    // this bound no sum wraps, so one arithmetic step for a run of columns
    // equals their column-by-column additions. Gaps that gain would break the
    // steps' form. Columns are counted in 32 bits.
    bool fits(std::size_t choice_size) const noexcept {
        return gap_extend <= 0 && choice_size < (std::size_t{1} << 31) &&
               -std::int64_t{IMPOSSIBLE_SCORE} + static_cast<std::int64_t>(choice_size + 3) * step <
                   std::int64_t{INT32_MAX};
    }
};

RowCosts row_costs(const ScoreSettings& settings) noexcept;

}  // namespace tessaly::fuzzy
