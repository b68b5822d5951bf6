#include "fuzzy/matcher.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "fuzzy/prefilter.hpp"
#include "fuzzy/row_helpers.hpp"
#include "fuzzy/sparse_rows.hpp"
#include "fuzzy/utf8.hpp"

namespace tessaly::fuzzy {

namespace {

using Bytes = std::basic_string_view<unsigned char>;

Bytes bytes_of(std::string_view text) {
    return Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

using detail::add;
using detail::room;

}  // namespace

std::int32_t VorloMatcherV2::bonus_of(WordRole role) const {
    switch (role) {
        case WordRole::WordStart:
            return settings.word_start_bonus;
        case WordRole::AfterPunct:
            return settings.after_punct_bonus;
        case WordRole::CamelHump:
            return settings.camel_bonus;
        case WordRole::Inner:
            break;
    }
    return 0;
}

std::int32_t VorloMatcherV2::reward(bool case_differs) const {
    std::int32_t sum = settings.match_reward;
    if (case_differs) {
        sum = add(sum, settings.case_penalty);
    }
    sum = std::max(sum, 0);
    // The reward is held as an unsigned 16-bit value before it is added.
    return static_cast<std::uint16_t>(sum);
}

std::optional<std::int64_t> VorloMatcherV2::fuzzy_match(std::string_view choice,
                                                        std::string_view pattern) const {
    return score(choice, pattern);
}

std::optional<ScoredMatch> VorloMatcherV2::fuzzy(std::string_view choice,
                                                 std::string_view pattern) const {
    const std::optional<std::int64_t> result = score(choice, pattern);
    if (!result) {
        return std::nullopt;
    }
    return ScoredMatch{*result, {}};
}

std::optional<std::int64_t> VorloMatcherV2::score(std::string_view choice,
                                                  std::string_view pattern) const {
    if (pattern.empty()) {
        return 0;
    }
    const bool case_sensitive = resolve_case(case_rule, pattern);
    if (is_ascii(pattern)) {
        // Most candidates fail here, on the raw bytes, before any decoding and
        // before the thread's buffers are even looked up.
        std::size_t on_stack[32];
        std::size_t* const first = pattern.size() <= std::size(on_stack)
                                       ? on_stack
                                       : room(buffers_.local().first_positions, pattern.size());
        if (!ascii_subsequence(choice, pattern, case_sensitive, first)) {
            if (!keep_buffers) {
                buffers_.local().release();
            }
            return std::nullopt;
        }
        if (is_ascii(choice)) {
            // Bytes are code points here: the texts are scored in place and the
            // byte scan's offsets are the first positions.
            ScratchBuffers& scratch = buffers_.local();
            const std::int64_t result =
                score_found(bytes_of(choice), bytes_of(pattern), first, case_sensitive, scratch);
            if (!keep_buffers) {
                scratch.release();
            }
            return result;
        }
        // Only ASCII characters can match: the choice is scored as bytes, one
        // per code point.
        ScratchBuffers& scratch = buffers_.local();
        unsigned char* const narrow = room(scratch.narrow_choice, choice.size());
        const std::size_t m = decode_narrow(choice, narrow);
        const std::string_view narrowed(reinterpret_cast<const char*>(narrow), m);
        std::optional<std::int64_t> result;
        if (ascii_subsequence(narrowed, pattern, case_sensitive, first)) {
            result =
                score_found(Bytes(narrow, m), bytes_of(pattern), first, case_sensitive, scratch);
        }
        if (!keep_buffers) {
            scratch.release();
        }
        return result;
    }
    ScratchBuffers& scratch = buffers_.local();
    char32_t* choice_points = room(scratch.choice_buffer, choice.size());
    const std::size_t m = decode_utf8(choice, choice_points);
    char32_t* pattern_points = room(scratch.pattern_buffer, pattern.size());
    const std::size_t n = decode_utf8(pattern, pattern_points);
    const std::optional<std::int64_t> result =
        score_text(std::u32string_view(choice_points, m), std::u32string_view(pattern_points, n),
                   case_sensitive, scratch);
    if (!keep_buffers) {
        scratch.release();
    }
    return result;
}

template <class Ch>
std::optional<std::int64_t> VorloMatcherV2::score_text(std::basic_string_view<Ch> choice,
                                                       std::basic_string_view<Ch> pattern,
                                                       bool case_sensitive,
                                                       ScratchBuffers& scratch) const {
    std::size_t* first = room(scratch.first_positions, pattern.size());
    if (!cheap_matches_into(choice, pattern, case_sensitive, first)) {
        return std::nullopt;
    }
    return score_found(choice, pattern, first, case_sensitive, scratch);
}

template <class Ch>
std::int64_t VorloMatcherV2::score_found(std::basic_string_view<Ch> choice,
                                         std::basic_string_view<Ch> pattern,
                                         const std::size_t* first, bool case_sensitive,
                                         ScratchBuffers& scratch) const {
    const std::size_t cell_count = 2 * (choice.size() + 1);
    if (cell_limit != 0 && cell_limit < cell_count) {
        return simple_pass(choice, pattern, first, case_sensitive);
    }
    return score_matrix(choice, pattern, first, case_sensitive, scratch);
}

template <class Ch>
std::int64_t VorloMatcherV2::score_matrix(std::basic_string_view<Ch> choice,
                                          std::basic_string_view<Ch> pattern,
                                          const std::size_t* first, bool case_sensitive,
                                          ScratchBuffers& scratch) const {
    const std::size_t m = choice.size();
    const std::size_t n = pattern.size();
    const std::size_t cols = m + 1;
    const RowCosts costs = row_costs(settings);
    if constexpr (std::is_same_v<Ch, unsigned char>) {
        if (m <= SHORT_CHOICE && !debug_dump && costs.fits(m)) {
            return score_short(choice, pattern, first, case_sensitive, costs);
        }
    }

    // last[i]: the rightmost index pattern character i can take with the rest
    // of the pattern after it. Pattern character i never matches strictly
    // between last[i] and last[i + 1], so the cells of its row past last[i] + 1
    // are plain gap cells, and the next row reads this row's cells only up to
    // last[i + 1]. Each row therefore stops at last[i + 1] (the last row at
    // last[n - 1] + 1): the cells left out are never read, and those of the
    // last row never match, so they cannot raise the score.
    std::size_t* const last = room(scratch.last_positions, n);
    {
        std::size_t k = n;
        FoldedChar want = FoldedChar::of(pattern[n - 1], case_sensitive);
        for (std::size_t j = m; j-- > 0;) {
            if (want.matches(choice[j])) {
                last[--k] = j;
                if (k == 0) {
                    break;
                }
                want = FoldedChar::of(pattern[k - 1], case_sensitive);
            }
        }
    }

    if (!debug_dump && costs.fits(m)) {
        return score_sparse(choice, pattern, first, last, case_sensitive, costs, scratch);
    }

    // Position bonuses are needed only where a pattern character matches, so
    // they are worked out there from the character and its predecessor.
    auto position_bonus = [&](std::size_t j) {
        if (j == 1) {
            return costs.first_bonus;
        }
        return costs.role_bonus[static_cast<int>(
            role_of(CharType::of(choice[j - 2]), CharType::of(choice[j - 1])))];
    };

    const std::int32_t gap_extend = costs.gap_extend;
    const std::int32_t open_cost = costs.open_cost;
    const std::int32_t run_bonus = costs.run_bonus;
    const std::int32_t exact_reward = costs.exact_reward;
    const std::int32_t folded_reward = costs.folded_reward;

    MatrixCell* const cells = room(scratch.cell_buffer, 2 * cols);
    // Row 0: before the first pattern character, skipping any number of
    // leading choice characters costs one gap_extend in all.
    for (std::size_t j = 0; j <= last[0]; ++j) {
        cells[j] = MatrixCell{IMPOSSIBLE_SCORE, gap_extend, 0, false, false};
    }

    for (std::size_t i = 0; i < n; ++i) {
        const MatrixCell* const prev = cells + (i % 2) * cols;
        MatrixCell* const cur = cells + ((i + 1) % 2) * cols;
        const char32_t pc = pattern[i];
        const FoldedChar want = FoldedChar::of(pc, case_sensitive);
        const std::size_t start = first[i];
        const std::size_t stop = i + 1 < n ? last[i + 1] : last[i] + 1;
        cur[start] = MatrixCell{IMPOSSIBLE_SCORE, IMPOSSIBLE_SCORE, 0, false, false};

        std::int32_t left_m = IMPOSSIBLE_SCORE;
        std::int32_t left_p = IMPOSSIBLE_SCORE;
        for (std::size_t j = start + 1; j <= stop; ++j) {
            const char32_t c = choice[j - 1];
            std::int32_t m_score = IMPOSSIBLE_SCORE;
            std::int32_t carried = 0;
            bool m_via_skip = true;
            if (want.matches(c)) {
                const MatrixCell& diag = prev[j - 1];
                const std::int32_t gain = c == pc ? exact_reward : folded_reward;
                const std::int32_t pb = position_bonus(j);
                carried = std::max({run_bonus, pb, diag.carried_bonus});
                const std::int32_t from_run = add(diag.m_score, carried);
                const std::int32_t from_gap = add(diag.p_score, pb);
                m_via_skip = from_run < from_gap;
                m_score = add(std::max(from_run, from_gap), gain);
            }
            const std::int32_t open = add(left_m, open_cost);
            const std::int32_t extend = add(left_p, gap_extend);
            left_p = std::max(open, extend);
            left_m = m_score;
            cur[j] = MatrixCell{m_score, left_p, carried, m_via_skip, extend > open};
        }
    }

    const MatrixCell* const final_row = cells + (n % 2) * cols;
    std::int32_t best = IMPOSSIBLE_SCORE;
    for (std::size_t j = first[n - 1]; j <= last[n - 1] + 1; ++j) {
        best = std::max(best, final_row[j].m_score);
    }
    if (debug_dump) {
        dump(pattern.size(), last[n - 1] + 2, cols, cells);
    }
    return best;
}

void VorloMatcherV2::dump(std::size_t pattern_size, std::size_t used_cols, std::size_t cols,
                          const MatrixCell* cells) const {
    // Only two matrix rows are held; the last pattern character's is row
    // pattern_size % 2. Columns past the last pattern character's final
    // possible match are never computed.
    std::printf("last row %zu, columns 0..%zu of %zu\n", pattern_size % 2, used_cols - 1, cols);
    for (std::size_t r = 0; r < 2; ++r) {
        std::printf("row %zu:", r);
        for (std::size_t j = 0; j < used_cols; ++j) {
            const MatrixCell& cell = cells[r * cols + j];
            std::printf(" [%d%s %d%s %d]", cell.m_score, cell.m_via_skip ? "s" : "", cell.p_score,
                        cell.p_via_skip ? "s" : "", cell.carried_bonus);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

std::int64_t VorloMatcherV2::simple_match(std::u32string_view choice, std::u32string_view pattern,
                                          std::span<const std::size_t> first_positions,
                                          bool case_sensitive) const {
    // The list must be the prefilter's for these texts; anything else could
    // index past the choice.
    if (pattern.empty() || first_positions.size() != pattern.size() ||
        first_positions.back() >= choice.size()) {
        return 0;
    }
    return simple_pass(choice, pattern, first_positions.data(), case_sensitive);
}

template <class Ch>
std::int64_t VorloMatcherV2::simple_pass(std::basic_string_view<Ch> choice,
                                         std::basic_string_view<Ch> pattern,
                                         const std::size_t* first, bool case_sensitive) const {
    const std::size_t n = pattern.size();
    if (n == 1) {
        const char32_t before = first[0] == 0 ? 0 : choice[first[0] - 1];
        return bonus_of(word_role(before, choice[first[0]]));
    }

    // Walk back from the last pattern character's first match to the latest
    // start that still takes the whole pattern: the tightest window.
    const std::size_t last = first[n - 1];
    std::size_t start = first[0];
    std::size_t k = n;
    for (std::size_t j = last + 1; j-- > first[0];) {
        if (chars_match(choice[j], pattern[k - 1], case_sensitive)) {
            if (--k == 0) {
                start = j;
                break;
            }
        }
    }

    std::int32_t sum = 0;
    std::int32_t run = 0;
    bool in_gap = false;
    char32_t previous = 0;
    k = 0;
    for (std::size_t j = start; j <= last && k < n; ++j) {
        const char32_t c = choice[j];
        if (chars_match(c, pattern[k], case_sensitive)) {
            const std::int32_t pb = bonus_of(word_role(previous, c));
            run = std::max(run, std::max(settings.run_bonus, pb));
            sum = add(sum, reward(!case_sensitive && c != static_cast<char32_t>(pattern[k])));
            if (!in_gap) {
                sum = add(sum, run);
            }
            in_gap = false;
            ++k;
        } else {
            if (!in_gap) {
                sum = add(sum, settings.gap_open);
            }
            sum = add(sum, settings.gap_extend);
            run = 0;
            in_gap = true;
        }
        previous = c;
    }
    return sum;
}

}  // namespace tessaly::fuzzy
