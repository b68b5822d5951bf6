#include "fuzzy/matcher.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "core/utf8_codec.hpp"
#include "fuzzy/cell_step.hpp"
#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/pattern.hpp"
#include "fuzzy/prefilter.hpp"
#include "fuzzy/row_costs.hpp"
#include "fuzzy/sparse_rows.hpp"

namespace tessaly::fuzzy {

namespace {

using Bytes = std::basic_string_view<unsigned char>;

Bytes bytes_of(std::string_view text) {
    return Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void dump(std::size_t pattern_size, std::size_t used_cols, std::size_t cols,
          const MatrixCell* cells) {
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

template <class Ch>
std::int64_t simple_pass(std::basic_string_view<Ch> choice, std::basic_string_view<Ch> pattern,
                         const std::size_t* first, bool case_sensitive, const RowCosts& costs) {
    const std::size_t n = pattern.size();
    if (n == 1) {
        const char32_t before = first[0] == 0 ? 0 : choice[first[0] - 1];
        return costs.role_bonus_of(before, choice[first[0]]);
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
        const Ch c = choice[j];
        if (chars_match(c, pattern[k], case_sensitive)) {
            run = std::max({run, costs.run_bonus, costs.role_bonus_of(previous, c)});
            sum = add(sum, costs.gain(c, pattern[k]));
            if (!in_gap) {
                sum = add(sum, run);
            }
            in_gap = false;
            ++k;
        } else {
            sum = add(sum, in_gap ? costs.gap_extend : costs.open_cost);
            run = 0;
            in_gap = true;
        }
        previous = c;
    }
    return sum;
}

// The two rows column by column: the form the sparse rows stand in for, and
// the one the debug print shows.
template <class Ch>
std::int32_t full_rows(std::basic_string_view<Ch> choice, std::basic_string_view<Ch> pattern,
                       const std::size_t* first, const std::size_t* last, bool case_sensitive,
                       const RowCosts& costs, bool debug_dump, ScratchBuffers& scratch) {
    const std::size_t n = pattern.size();
    const std::size_t cols = choice.size() + 1;
    MatrixCell* const cells = room(scratch.cell_buffer, 2 * cols);
    for (std::size_t j = 0; j <= last[0]; ++j) {
        cells[j] = initial_cell(costs.gap_extend);
    }

    for (std::size_t i = 0; i < n; ++i) {
        const MatrixCell* const prev = cells + (i % 2) * cols;
        MatrixCell* const cur = cells + ((i + 1) % 2) * cols;
        const Ch pc = pattern[i];
        const FoldedChar want = FoldedChar::of(pc, case_sensitive);
        const std::size_t start = first[i];
        const std::size_t stop = i + 1 < n ? last[i + 1] : last[i] + 1;
        cur[start] = EDGE_CELL;
        for (std::size_t j = start + 1; j <= stop; ++j) {
            const std::size_t x = j - 1;
            const MatchStep m = want.matches(choice[x])
                                    ? match_step(prev[x], costs.position_bonus(choice.data(), x),
                                                 costs.gain(choice[x], pc), costs.run_bonus)
                                    : NO_MATCH;
            cur[j] = cell_of(m, gap_step(cur[x].m_score, cur[x].p_score, costs));
        }
    }

    const MatrixCell* const final_row = cells + (n % 2) * cols;
    std::int32_t best = IMPOSSIBLE_SCORE;
    for (std::size_t j = first[n - 1]; j <= last[n - 1] + 1; ++j) {
        best = std::max(best, final_row[j].m_score);
    }
    if (debug_dump) {
        dump(n, last[n - 1] + 2, cols, cells);
    }
    return best;
}

template <class Ch>
std::int64_t score_matrix(const VorloMatcherV2& scorer, std::basic_string_view<Ch> choice,
                          std::basic_string_view<Ch> pattern, const std::size_t* first,
                          bool case_sensitive, const RowCosts& costs, ScratchBuffers& scratch) {
    const std::size_t m = choice.size();
    const std::size_t n = pattern.size();
    if constexpr (std::is_same_v<Ch, unsigned char>) {
        if (m <= SHORT_CHOICE && !scorer.debug_dump && costs.fits(m)) {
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

    if (!scorer.debug_dump && costs.fits(m)) {
        return score_sparse(choice, pattern, first, last, case_sensitive, costs, scratch);
    }
    return full_rows(choice, pattern, first, last, case_sensitive, costs, scorer.debug_dump,
                     scratch);
}

template <class Ch>
std::int64_t score_found(const VorloMatcherV2& scorer, std::basic_string_view<Ch> choice,
                         std::basic_string_view<Ch> pattern, const std::size_t* first,
                         bool case_sensitive, ScratchBuffers& scratch) {
    const RowCosts& costs = scratch.costs_for(scorer.settings);
    const std::size_t cell_count = 2 * (choice.size() + 1);
    if (scorer.cell_limit != 0 && scorer.cell_limit < cell_count) {
        return simple_pass(choice, pattern, first, case_sensitive, costs);
    }
    return score_matrix(scorer, choice, pattern, first, case_sensitive, costs, scratch);
}

}  // namespace

// Most candidates fail here, on the raw bytes, before any decoding and, for
// an ASCII pattern, before the thread's buffers are even looked up. Inlined
// into each entry, and answering only yes or no, so that a rejection costs
// little more than the byte scan itself.
[[gnu::always_inline]] inline bool VorloMatcherV2::passes_bytes(std::string_view choice,
                                                                std::string_view pattern,
                                                                bool case_sensitive, bool ascii,
                                                                std::size_t* on_stack,
                                                                std::size_t*& first_bytes) const {
    first_bytes = nullptr;
    if (ascii) {
        first_bytes = pattern.size() <= FIRST_ON_STACK
                          ? on_stack
                          : room(buffers_.local().first_positions, pattern.size());
    }
    if (byte_subsequence(choice, pattern, case_sensitive, first_bytes)) {
        return true;
    }
    if (!keep_buffers) {
        buffers_.local().release();
    }
    return false;
}

std::optional<std::int64_t> VorloMatcherV2::score_candidate(std::string_view choice,
                                                            const detail::PatternParts& pattern,
                                                            std::size_t* first_bytes,
                                                            std::size_t* on_stack) const {
    const bool case_sensitive = pattern.case_sensitive;
    ScratchBuffers& scratch = buffers_.local();
    std::optional<std::int64_t> result;
    if (pattern.ascii && is_ascii(choice)) {
        // Bytes are code points here: the texts are scored in place and the
        // byte scan's offsets are the first positions.
        result = score_found(*this, bytes_of(choice), bytes_of(pattern.text), first_bytes,
                             case_sensitive, scratch);
    } else if (pattern.narrowable) {
        std::size_t* const first = pattern.narrowed.size() <= FIRST_ON_STACK
                                       ? on_stack
                                       : room(scratch.first_positions, pattern.narrowed.size());
        unsigned char* const narrow = room(scratch.narrow_choice, choice.size());
        const std::size_t m = decode_narrow(choice, narrow, pattern.kept);
        const std::string_view narrowed(reinterpret_cast<const char*>(narrow), m);
        if (byte_subsequence(narrowed, pattern.narrowed, case_sensitive, first)) {
            result = score_found(*this, Bytes(narrow, m), bytes_of(pattern.narrowed), first,
                                 case_sensitive, scratch);
        }
    } else {
        char32_t* const choice_points = room(scratch.choice_buffer, choice.size());
        const std::u32string_view choice_text(choice_points, decode_utf8(choice, choice_points));
        std::size_t* const first = room(scratch.first_positions, pattern.points.size());
        if (cheap_matches_into(choice_text, pattern.points, case_sensitive, first)) {
            result =
                score_found(*this, choice_text, pattern.points, first, case_sensitive, scratch);
        }
    }
    if (!keep_buffers) {
        scratch.release();
    }
    return result;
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

std::optional<std::int64_t> VorloMatcherV2::fuzzy_match(std::string_view choice,
                                                        const PreparedPattern& pattern) const {
    if (pattern.text().empty()) {
        return 0;
    }
    const detail::PatternParts parts = pattern.parts();
    std::size_t on_stack[FIRST_ON_STACK];
    std::size_t* first_bytes;
    if (!passes_bytes(choice, parts.text, parts.case_sensitive, parts.ascii, on_stack,
                      first_bytes)) {
        return std::nullopt;
    }
    return score_candidate(choice, parts, first_bytes, on_stack);
}

std::optional<std::int64_t> VorloMatcherV2::score(std::string_view choice,
                                                  std::string_view pattern) const {
    if (pattern.empty()) {
        return 0;
    }
    const bool case_sensitive = resolve_case(case_rule, pattern);
    if (is_ascii(pattern)) {
        // An ASCII pattern is its own narrowed form: nothing to work out.
        std::size_t on_stack[FIRST_ON_STACK];
        std::size_t* first_bytes;
        if (!passes_bytes(choice, pattern, case_sensitive, true, on_stack, first_bytes)) {
            return std::nullopt;
        }
        return score_candidate(
            choice, detail::PatternParts{pattern, case_sensitive, true, true, pattern, {}, {}},
            first_bytes, on_stack);
    }
    ScratchBuffers& scratch = buffers_.local();
    char32_t* const points = room(scratch.pattern_buffer, pattern.size());
    const std::size_t n = decode_utf8(pattern, points);
    char* const narrowed = room(scratch.pattern_bytes, n);
    char32_t* const kept = room(scratch.pattern_kept, n);
    std::size_t kept_count = 0;
    const bool narrowable =
        detail::narrow_points(std::u32string_view(points, n), narrowed, kept, kept_count);
    const detail::PatternParts parts{pattern,
                                     case_sensitive,
                                     false,
                                     narrowable,
                                     std::string_view(narrowed, n),
                                     std::u32string_view(kept, kept_count),
                                     std::u32string_view(points, n)};
    std::size_t on_stack[FIRST_ON_STACK];
    std::size_t* first_bytes;
    if (!passes_bytes(choice, pattern, case_sensitive, false, on_stack, first_bytes)) {
        return std::nullopt;
    }
    return score_candidate(choice, parts, first_bytes, on_stack);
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
    return simple_pass(choice, pattern, first_positions.data(), case_sensitive,
                       row_costs(settings));
}

}  // namespace tessaly::fuzzy
