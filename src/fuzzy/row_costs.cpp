/*
 * Turns the scorer's settings into the costs that the score rows add per cell, and derives from
 * them `step`, the bound that RowCosts::fits relies on to rule out wrapping sums.
 */
#include "fuzzy/row_costs.hpp"

#include <algorithm>

#include "fuzzy/cell_step.hpp"

namespace tessaly::fuzzy {

namespace {

std::int64_t magnitude(std::int32_t value) {
    // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
    // bits.
    return value < 0 ? -static_cast<std::int64_t>(value) : value;
}

// A reward below 0 counts as 0 and is held as an unsigned 16-bit value.
std::int32_t reward(const ScoreSettings& settings, bool case_differs) {
    const std::int32_t sum =
        case_differs ? add(settings.match_reward, settings.case_penalty) : settings.match_reward;
    // Only the low 16 bits survive, so a sum of 65537 gives 1.
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(std::max(sum, 0)));
}

}  // namespace

RowCosts row_costs(const ScoreSettings& settings) noexcept {
    RowCosts costs{};
    costs.gap_extend = settings.gap_extend;
    costs.open_cost = add(settings.gap_open, settings.gap_extend);
    costs.run_bonus = settings.run_bonus;
    costs.exact_reward = reward(settings, false);
    costs.folded_reward = reward(settings, true);
    costs.role_bonus[static_cast<int>(WordRole::WordStart)] = settings.word_start_bonus;
    costs.role_bonus[static_cast<int>(WordRole::AfterPunct)] = settings.after_punct_bonus;
    costs.role_bonus[static_cast<int>(WordRole::CamelHump)] = settings.camel_bonus;
    costs.role_bonus[static_cast<int>(WordRole::Inner)] = 0;
    // The first choice character is always a word start.
    costs.first_bonus =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.word_start_bonus) *
                                  static_cast<std::uint32_t>(settings.first_char_factor));

    std::int64_t largest_bonus = std::max(magnitude(costs.run_bonus), magnitude(costs.first_bonus));
    for (const std::int32_t bonus : costs.role_bonus) {
        largest_bonus = std::max(largest_bonus, magnitude(bonus));
    }
    // With the default settings this is 4 + 1 + 16 + 2 * 16 = 53, the largest bonus being
    // first_bonus, 8 * 2. Magnitudes are summed so that settings of opposite sign cannot cancel
    // and make the bound too small.
    costs.step = magnitude(costs.open_cost) + magnitude(costs.gap_extend) +
                 std::max(magnitude(costs.exact_reward), magnitude(costs.folded_reward)) +
                 2 * largest_bonus;
    return costs;
}

}  // namespace tessaly::fuzzy
