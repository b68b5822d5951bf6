/*
 * Scores a pattern against a choice and recovers which choice characters it matched. The alignment
 * function decodes both texts, lets cheap_matches reject the pair or give each pattern character's
 * first position, then fills one matrix row per pattern character. Each cell holds m_score, for a
 * match ending in that column, and p_score, for a gap ending there. Flags set during the fill
 * record which predecessor won, and the walk back reads them.
 */
#pragma once
// A plain transcription of the scoring rules, for checking the scorer: the
// whole matrix, every row over every column from its first possible one, the
// position bonuses as an array. Shared by the unit tests and the fuzz target.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8_codec.hpp"
#include "fuzzy/char_class.hpp"
#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/prefilter.hpp"
#include "fuzzy/score_settings.hpp"

namespace tessaly::fuzzy::reference {

// One slot per byte is enough, since a code point takes at least one byte; the second resize trims
// to the decoded count.
inline std::u32string decode(std::string_view text) {
    std::u32string out(text.size(), 0);
    out.resize(decode_utf8(text, out.data()));
    return out;
}

struct ReferenceAlignment {
    std::int64_t score;
    // The matched choice positions, walked back through the cells' flags
    // from the rightmost best end; empty for an empty pattern, or when the
    // walk reaches an edge cell.
    std::vector<std::size_t> positions;
};

inline std::optional<ReferenceAlignment> reference_alignment(std::string_view choice_text,
                                                             std::string_view pattern_text,
                                                             CaseRule rule) {
    const ScoreSettings s;
    // Returning early also keeps the n - 1 indexes below from wrapping.
    if (pattern_text.empty()) {
        return ReferenceAlignment{0, {}};
    }
    const bool sensitive = resolve_case(rule, pattern_text);
    const std::u32string choice = decode(choice_text);
    const std::u32string pattern = decode(pattern_text);
    const auto first = cheap_matches(choice, pattern, sensitive);
    if (!first) {
        return std::nullopt;
    }
    const std::size_t m = choice.size();
    const std::size_t n = pattern.size();

    // Columns count from 1: bonus[j] belongs to choice[j - 1], and column 0 stands before the
    // text.
    std::vector<std::int32_t> bonus(m + 1, 0);
    for (std::size_t j = 1; j <= m; ++j) {
        switch (word_role(j == 1 ? 0 : choice[j - 2], choice[j - 1])) {
            case WordRole::WordStart:
                bonus[j] = s.word_start_bonus;
                break;
            case WordRole::AfterPunct:
                bonus[j] = s.after_punct_bonus;
                break;
            case WordRole::CamelHump:
                bonus[j] = s.camel_bonus;
                break;
            case WordRole::Inner:
                bonus[j] = 0;
                break;
        }
    }
    if (m > 0) {
        bonus[1] *= s.first_char_factor;
    }

    std::vector<std::vector<MatrixCell>> rows(n + 1, std::vector<MatrixCell>(m + 1));
    // Row 0 has the same p_score in every column, so a first match pays the same for skipped
    // leading characters however many there are.
    for (MatrixCell& cell : rows[0]) {
        cell = MatrixCell{IMPOSSIBLE_SCORE, s.gap_extend, 0, false, false};
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<MatrixCell>& prev = rows[i];
        std::vector<MatrixCell>& cur = rows[i + 1];
        // The edge column lies just before the first possible match; its impossible scores give
        // the row's first real cell nothing to extend from the left.
        cur[(*first)[i]] = MatrixCell{IMPOSSIBLE_SCORE, IMPOSSIBLE_SCORE, 0, false, false};
        for (std::size_t j = (*first)[i] + 1; j <= m; ++j) {
            const MatrixCell& diag = prev[j - 1];
            const MatrixCell& left = cur[j - 1];
            MatrixCell& cell = cur[j];
            if (chars_match(choice[j - 1], pattern[i], sensitive)) {
                std::int32_t reward = s.match_reward;
                if (!sensitive && choice[j - 1] != pattern[i]) {
                    reward += s.case_penalty;
                }
                // Negative rewards become 0, and larger ones keep only their low 16 bits, so 65536
                // would also become 0.
                reward = static_cast<std::uint16_t>(reward < 0 ? 0 : reward);
                // A run keeps the best bonus it has met: with run_bonus 4, bonus[j] 0 and a
                // carried 8, this match gets 8.
                const std::int32_t run = std::max({s.run_bonus, bonus[j], diag.carried_bonus});
                cell.carried_bonus = run;
                const std::int32_t from_run = diag.m_score + run;
                const std::int32_t from_gap = diag.p_score + bonus[j];
                cell.m_score = (from_run >= from_gap ? from_run : from_gap) + reward;
                // A tie counts as a run; the walk back depends on this choice.
                cell.m_via_skip = from_run < from_gap;
            } else {
                cell.m_score = IMPOSSIBLE_SCORE;
                cell.carried_bonus = 0;
                cell.m_via_skip = true;
            }
            // A gap of three characters costs gap_open once and gap_extend three times.
            const std::int32_t open = left.m_score + s.gap_open + s.gap_extend;
            const std::int32_t extend = left.p_score + s.gap_extend;
            cell.p_score = std::max(open, extend);
            cell.p_via_skip = extend > open;
        }
    }
    std::int32_t best = IMPOSSIBLE_SCORE;
    std::size_t end = (*first)[n - 1];
    for (std::size_t j = (*first)[n - 1]; j <= m; ++j) {
        // Equal scores move the end right: 5, 9, 9 ends at the second 9.
        if (rows[n][j].m_score >= best) {
            best = rows[n][j].m_score;
            end = j;
        }
    }
    ReferenceAlignment alignment{best, std::vector<std::size_t>(n)};
    std::size_t i = n - 1;
    std::size_t j = end;
    bool matched = true;
    for (;;) {
        // Testing the edge first keeps j - 1 from wrapping at column 0. Clearing the positions
        // leaves the score as it is.
        if (j == (*first)[i] || (matched && !chars_match(choice[j - 1], pattern[i], sensitive))) {
            alignment.positions.clear();
            break;
        }
        const MatrixCell& cell = rows[i + 1][j];
        if (matched) {
            alignment.positions[i] = j - 1;
            if (i == 0) {
                break;
            }
            // The flag describes the diagonal predecessor, so row and column both step back; in a
            // gap only the column does. For "ac" in "abc", the walk takes c at 2, skips b, then
            // takes a at 0.
            matched = !cell.m_via_skip;
            --i;
        } else {
            matched = !cell.p_via_skip;
        }
        --j;
    }
    return alignment;
}

// No value means the prefilter found no match, which differs from the score 0 of an empty pattern.
inline std::optional<std::int64_t> reference_score(std::string_view choice_text,
                                                   std::string_view pattern_text, CaseRule rule) {
    const std::optional<ReferenceAlignment> alignment =
        reference_alignment(choice_text, pattern_text, rule);
    if (!alignment) {
        return std::nullopt;
    }
    return alignment->score;
}

}  // namespace tessaly::fuzzy::reference
