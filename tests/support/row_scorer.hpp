#pragma once
// The scorer's programme as it stood when it worked row by row, kept to check
// the column-by-column scorer against: two rows of the matrix as long as the
// choice, each pattern character's row from its first possible column to the
// next character's last possible one, every cell in order. Plain code points,
// any settings, and arithmetic that wraps in 32 bits as the scorer's does.
// Shared by the unit tests and the fuzz target.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzzy/char_class.hpp"
#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/prefilter.hpp"
#include "fuzzy/score_settings.hpp"
#include "support/reference_score.hpp"

namespace tessaly::fuzzy::reference {

namespace row_detail {

inline std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
inline std::int32_t plus(std::int32_t a, std::int32_t b) {
    return wrap(std::int64_t{a} + b);
}

}  // namespace row_detail

inline std::optional<std::int64_t> row_score(std::string_view choice_text,
                                             std::string_view pattern_text, CaseRule rule,
                                             const ScoreSettings& s = {}) {
    using row_detail::plus;
    if (pattern_text.empty()) {
        return 0;
    }
    const bool sensitive = resolve_case(rule, pattern_text);
    const std::u32string choice = decode(choice_text);
    const std::u32string pattern = decode(pattern_text);
    const auto found = cheap_matches(choice, pattern, sensitive);
    if (!found) {
        return std::nullopt;
    }
    const std::vector<std::size_t>& first = *found;
    const std::size_t m = choice.size();
    const std::size_t n = pattern.size();

    // The rightmost position each pattern character can take with the rest
    // of the pattern after it.
    std::vector<std::size_t> last(n);
    for (std::size_t j = m, k = n; k > 0;) {
        --j;
        if (chars_match(choice[j], pattern[k - 1], sensitive)) {
            last[--k] = j;
        }
    }

    auto role_bonus = [&s](char32_t before, char32_t c) {
        switch (word_role(before, c)) {
            case WordRole::WordStart:
                return s.word_start_bonus;
            case WordRole::AfterPunct:
                return s.after_punct_bonus;
            case WordRole::CamelHump:
                return s.camel_bonus;
            case WordRole::Inner:
                break;
        }
        return 0;
    };
    auto position_bonus = [&](std::size_t x) {
        return x == 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(s.word_start_bonus) *
                                                  static_cast<std::uint32_t>(s.first_char_factor))
                      : role_bonus(choice[x - 1], choice[x]);
    };
    auto reward = [&](char32_t c, char32_t pc) {
        const std::int32_t sum = c == pc ? s.match_reward : plus(s.match_reward, s.case_penalty);
        return static_cast<std::int32_t>(static_cast<std::uint16_t>(std::max(sum, 0)));
    };

    const std::size_t cols = m + 1;
    std::vector<MatrixCell> cells(2 * cols);
    for (std::size_t j = 0; j <= last[0]; ++j) {
        cells[j] = MatrixCell{IMPOSSIBLE_SCORE, s.gap_extend, 0, false, false};
    }
    for (std::size_t i = 0; i < n; ++i) {
        const MatrixCell* const prev = cells.data() + (i % 2) * cols;
        MatrixCell* const cur = cells.data() + ((i + 1) % 2) * cols;
        const std::size_t stop = i + 1 < n ? last[i + 1] : last[i] + 1;
        cur[first[i]] = MatrixCell{IMPOSSIBLE_SCORE, IMPOSSIBLE_SCORE, 0, false, false};
        for (std::size_t j = first[i] + 1; j <= stop; ++j) {
            const std::size_t x = j - 1;
            const MatrixCell& diag = prev[x];
            const MatrixCell& left = cur[x];
            MatrixCell cell{};
            if (chars_match(choice[x], pattern[i], sensitive)) {
                const std::int32_t bonus = position_bonus(x);
                const std::int32_t run = std::max({s.run_bonus, bonus, diag.carried_bonus});
                const std::int32_t from_run = plus(diag.m_score, run);
                const std::int32_t from_gap = plus(diag.p_score, bonus);
                cell.m_score = plus(std::max(from_run, from_gap), reward(choice[x], pattern[i]));
                cell.carried_bonus = run;
            } else {
                cell.m_score = IMPOSSIBLE_SCORE;
                cell.carried_bonus = 0;
            }
            cell.p_score = std::max(plus(left.m_score, plus(s.gap_open, s.gap_extend)),
                                    plus(left.p_score, s.gap_extend));
            cur[j] = cell;
        }
    }
    const MatrixCell* const final_row = cells.data() + (n % 2) * cols;
    std::int32_t best = IMPOSSIBLE_SCORE;
    for (std::size_t j = first[n - 1]; j <= last[n - 1] + 1; ++j) {
        best = std::max(best, final_row[j].m_score);
    }
    return best;
}

}  // namespace tessaly::fuzzy::reference
