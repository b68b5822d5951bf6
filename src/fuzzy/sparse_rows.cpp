/*
 * Scores how well a pattern aligns with a choice by working out only the matrix cells where
 * characters match and the cells the next row reads from; a run of columns without a match is
 * bridged by one arithmetic step. row_costs prepares the costs both scorers use. score_sparse
 * keeps its match lists and cells in the caller's scratch buffers, while score_short holds each
 * row's matches in one 64-bit word and needs no buffers. Both rely on the prefilter's first
 * positions and go through the pattern in order, each row handing cells to the next, and return
 * the best m_score of the last row.
 */
#include "fuzzy/sparse_rows.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzzy/char_class.hpp"
#include "fuzzy/row_helpers.hpp"

namespace tessaly::fuzzy {

namespace {

std::int64_t magnitude(std::int32_t value) {
    // Negating the lowest 32-bit value would overflow in 32 bits, so the widening comes first.
    return value < 0 ? -static_cast<std::int64_t>(value) : value;
}

using detail::add;
using detail::room;

// The positions in [from, to) where `want` matches, in order.
std::uint32_t collect(std::basic_string_view<unsigned char> text, std::size_t from, std::size_t to,
                      FoldedChar want, std::uint32_t* out) noexcept {
    const unsigned char* const base = text.data();
    // A byte matches when OR-ing in the fold bits gives `want`; both are spread over all sixteen
    // lanes so that one comparison tests a whole block.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(want.want));
    const __m128i folding = _mm_set1_epi8(static_cast<char>(want.fold));
    std::uint32_t count = 0;
    std::size_t x = from;
    // `from` must not exceed `to`: the difference is unsigned and would wrap to a huge count.
    for (; to - x >= 16; x += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + x));
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, folding), wanted)));
        while (hits != 0) {
            out[count++] =
                static_cast<std::uint32_t>(x + static_cast<unsigned>(__builtin_ctz(hits)));
            // Clears the lowest set bit, so positions come out in ascending order. With x = 16 and
            // hits = 101000 in binary, 19 is written first and then 21.
            hits &= hits - 1;
        }
    }
    for (; x < to; ++x) {
        // Written whether or not it matches, to avoid a branch; count moves on only for a match,
        // so a miss is overwritten by the next position. `out` therefore needs room for to - from
        // entries even when few match.
        out[count] = static_cast<std::uint32_t>(x);
        count += (base[x] | want.fold) == want.want;
    }
    return count;
}

// The same branch-free collection for wide characters, one at a time, with the same room needed in
// `out`.
std::uint32_t collect(std::u32string_view text, std::size_t from, std::size_t to, FoldedChar want,
                      std::uint32_t* out) noexcept {
    std::uint32_t count = 0;
    for (std::size_t x = from; x < to; ++x) {
        out[count] = static_cast<std::uint32_t>(x);
        count += want.matches(text[x]);
    }
    return count;
}

}  // namespace

// With the default settings open_cost is -3 + -1 = -4, exact_reward 16, folded_reward 16 - 2 = 14
// and first_bonus 8 * 2 = 16.
RowCosts row_costs(const ScoreSettings& settings) noexcept {
    RowCosts costs{};
    costs.gap_extend = settings.gap_extend;
    costs.open_cost = add(settings.gap_open, settings.gap_extend);
    costs.run_bonus = settings.run_bonus;
    // A reward below 0 counts as 0 and is held as an unsigned 16-bit value.
    auto reward = [&](bool case_differs) {
        const std::int32_t sum = case_differs ? add(settings.match_reward, settings.case_penalty)
                                              : settings.match_reward;
        return static_cast<std::int32_t>(static_cast<std::uint16_t>(std::max(sum, 0)));
    };
    costs.exact_reward = reward(false);
    costs.folded_reward = reward(true);
    // Multiplied as unsigned so that extreme settings wrap instead of overflowing a signed
    // integer.
    costs.first_bonus =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.word_start_bonus) *
                                  static_cast<std::uint32_t>(settings.first_char_factor));
    costs.role_bonus[static_cast<int>(WordRole::WordStart)] = settings.word_start_bonus;
    costs.role_bonus[static_cast<int>(WordRole::AfterPunct)] = settings.after_punct_bonus;
    costs.role_bonus[static_cast<int>(WordRole::CamelHump)] = settings.camel_bonus;
    costs.role_bonus[static_cast<int>(WordRole::Inner)] = 0;

    std::int64_t largest_bonus = std::max(magnitude(costs.run_bonus), magnitude(costs.first_bonus));
    for (const std::int32_t bonus : costs.role_bonus) {
        largest_bonus = std::max(largest_bonus, magnitude(bonus));
    }
    costs.step = magnitude(costs.open_cost) + magnitude(costs.gap_extend) +
                 std::max(magnitude(costs.exact_reward), magnitude(costs.folded_reward)) +
                 2 * largest_bonus;
    return costs;
}

// The pattern must not be empty, and `first` and `last` must hold an entry per pattern character,
// with first[i] <= last[i] < choice.size() and the first positions strictly rising; none of this
// is tested here. The scratch buffers may grow, so the call can allocate.
template <class Ch>
std::int32_t score_sparse(std::basic_string_view<Ch> choice, std::basic_string_view<Ch> pattern,
                          const std::size_t* first, const std::size_t* last, bool case_sensitive,
                          const RowCosts& costs, ScratchBuffers& scratch) {
    const std::size_t m = choice.size();
    const std::size_t n = pattern.size();
    // Each row's matches lie between its first and last position, at most m
    // of them; two rows' lists are held, the current and the next.
    std::uint32_t* match_at = room(scratch.match_columns, 2 * (m + 1));
    std::uint32_t* next_match_at = match_at + (m + 1);
    MatrixCell* diag_of = room(scratch.cell_buffer, 2 * (m + 1));
    MatrixCell* next_diag_of = diag_of + (m + 1);

    // Held in 64 bits so that a long run times gap_extend is formed without overflow and narrowed
    // only after the maximum is taken.
    const std::int64_t gap_extend = costs.gap_extend;
    const std::int64_t open_cost = costs.open_cost;
    // p_score after a column without a match: a gap opened at a cell that no
    // alignment reaches.
    const std::int64_t floor = std::int64_t{IMPOSSIBLE_SCORE} + open_cost;

    // The range is half-open, so last[0] + 1 takes in the last position itself. Entry k of diag_of
    // belongs to the match in entry k of match_at: cells are stored by match order, not by choice
    // position.
    std::size_t matches = collect(choice, first[0], last[0] + 1,
                                  FoldedChar::of(pattern[0], case_sensitive), match_at);
    // The initial row: skipping leading choice characters costs one gap_extend.
    for (std::size_t k = 0; k < matches; ++k) {
        diag_of[k] = MatrixCell{IMPOSSIBLE_SCORE, costs.gap_extend, 0, false, false};
    }

    std::int32_t best = IMPOSSIBLE_SCORE;
    for (std::size_t i = 0; i < n; ++i) {
        const bool final_row = i + 1 == n;
        const char32_t pc = pattern[i];
        // The final row hands nothing on, and first[i + 1] and last[i + 1] do not exist for it.
        const std::size_t handed_on =
            final_row ? 0
                      : collect(choice, first[i + 1], last[i + 1] + 1,
                                FoldedChar::of(pattern[i + 1], case_sensitive), next_match_at);

        // The last column worked out and its cell; the row starts at its edge
        // cell, where nothing is reached.
        std::size_t at = first[i];
        std::int32_t at_m = IMPOSSIBLE_SCORE;
        std::int32_t at_p = IMPOSSIBLE_SCORE;
        std::int32_t at_carried = 0;
        // p_score of column `column` > `at`, no match lying in between.
        auto gap_score = [&](std::size_t column) {
            // A gap after column `at` either opens at its match or extends the gap already there.
            // With the default costs, at = 3, at_m = 32 and at_p far lower, column 4 gets 32 - 4 =
            // 28.
            const std::int64_t next = std::max(at_m + open_cost, at_p + gap_extend);
            if (column == at + 1) {
                return static_cast<std::int32_t>(next);
            }
            const auto skipped = static_cast<std::int64_t>(column - at - 1);
            // The columns passed over each cost one more gap_extend: in the same example column 6
            // has skipped = 2 and gets 28 - 2 = 26. The floor stands for a gap opened at the
            // unmatched column just before; gaps opened earlier in the run are no better while
            // gap_extend is not positive.
            return static_cast<std::int32_t>(std::max(floor, next + skipped * gap_extend));
        };

        std::size_t k = 0;
        std::size_t h = 0;
        // Merges two ascending lists: this row's matches and the columns the next row reads. A row
        // that is not final stops once its reads are served, since matches further right could
        // affect nothing; the final row has no reads and goes through all its matches.
        while (h < handed_on || (final_row && k < matches)) {
            // Pattern character i at choice position x fills column x + 1; the
            // next row's match at position q reads column q. A match fills its
            // column before a read of the same column.
            const std::size_t match_column =
                k < matches ? std::size_t{match_at[k]} + 1 : std::size_t(-1);
            // When the matches run out, match_column is the largest size_t, so every remaining
            // read is served here.
            if (h < handed_on && next_match_at[h] < match_column) {
                const std::size_t column = next_match_at[h];
                // A read that lands on a match takes the whole cell, which lets the next pattern
                // character continue a run. Elsewhere only the gap score is of use. A match at
                // position 2 fills column 3, which is just what a next-row match at position 3
                // reads.
                next_diag_of[h] =
                    column == at ? MatrixCell{at_m, at_p, at_carried, false, false}
                                 : MatrixCell{IMPOSSIBLE_SCORE, gap_score(column), 0, false, false};
                ++h;
                continue;
            }
            const std::size_t x = match_at[k];
            const MatrixCell& diag = diag_of[k];
            ++k;
            const char32_t c = choice[x];
            // The first character has no predecessor, so x == 0 must be handled before choice[x -
            // 1] is read.
            const std::int32_t pb = x == 0 ? costs.first_bonus
                                           : costs.role_bonus[static_cast<int>(role_of(
                                                 CharType::of(choice[x - 1]), CharType::of(c)))];
            const std::int32_t gain = c == pc ? costs.exact_reward : costs.folded_reward;
            // A run keeps the highest bonus met so far. With default settings, "ab" against "ab"
            // gives the first match -1 + 16 + 16 = 31 and carries 16; if b's role is Inner, it
            // still adds 16 rather than run_bonus 4, for 31 + 16 + 16 = 63.
            const std::int32_t carried = std::max({costs.run_bonus, pb, diag.carried_bonus});
            const std::int32_t from_run = add(diag.m_score, carried);
            const std::int32_t from_gap = add(diag.p_score, pb);
            const std::int32_t m_score = add(std::max(from_run, from_gap), gain);
            // Must come before `at`, at_m and at_carried change: gap_score reads them by reference
            // and needs the previous cell, with `at` still left of this column.
            at_p = gap_score(match_column);
            at = match_column;
            at_m = m_score;
            at_carried = carried;
            if (final_row) {
                best = std::max(best, m_score);
            }
        }
        // Both pairs swap together, or the cells would no longer line up with their match
        // positions. The old lists become room for the next row.
        std::swap(match_at, next_match_at);
        std::swap(diag_of, next_diag_of);
        matches = handed_on;
    }
    return best;
}

// Follows the same recurrence as score_sparse, with cells indexed directly by position or column.
// It takes no last positions, because it derives them from the match bits.
std::int32_t score_short(std::basic_string_view<unsigned char> choice,
                         std::basic_string_view<unsigned char> pattern, const std::size_t* first,
                         bool case_sensitive, const RowCosts& costs) noexcept {
    const std::size_t m = choice.size();
    const std::size_t n = pattern.size();
    // The length limit keeps every index inside the fixed arrays and every shift by m below 64.
    if (m > SHORT_CHOICE || n == 0 || n > m) {
        return IMPOSSIBLE_SCORE;
    }
    // Sixteen characters a block, the last block ending at the choice's end
    // (overlapping the one before); only a choice shorter than one block is
    // copied, padded, so no load leaves the text.
    const unsigned char* const bytes = choice.data();
    alignas(16) unsigned char padded[16] = {};
    const unsigned char* text = bytes;
    if (m < 16) {
        std::memcpy(padded, bytes, m);
        text = padded;
    }
    // For m = 40 there are two full blocks, tail is 8 and tail_start is 24, so the third block
    // covers positions 24 to 39. At most 63 characters need three full blocks and a tail, which
    // fits the four entries.
    const std::size_t full = m / 16;
    __m128i blocks[4];
    std::size_t block_count = 0;
    for (; block_count < full; ++block_count) {
        blocks[block_count] =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * block_count));
    }
    const std::size_t tail = m % 16;
    const std::size_t tail_start = m < 16 ? 0 : m - 16;
    if (tail != 0) {
        blocks[block_count] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + tail_start));
    }
    // Drops hits in the padding, where a zero pattern byte would otherwise match.
    const std::uint64_t inside = (std::uint64_t{1} << m) - 1;

    // Bit x of rows[i]: pattern character i matches choice position x, and x
    // lies between the character's first and last possible positions.
    std::uint64_t rows[SHORT_CHOICE];
    std::size_t bound = m;
    // Runs from the last pattern character back, because each one must match before the last
    // possible position of the one after it. For "ab" in "aba", b can only be at 1, so bound
    // becomes 1 and the a at position 2 is dropped.
    for (std::size_t i = n; i-- > 0;) {
        const FoldedChar want = FoldedChar::of(pattern[i], case_sensitive);
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(want.want));
        const __m128i folding = _mm_set1_epi8(static_cast<char>(want.fold));
        std::uint64_t hits = 0;
        for (std::size_t b = 0; b < full; ++b) {
            const auto block = static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(blocks[b], folding), wanted)));
            hits |= std::uint64_t{block} << (16 * b);
        }
        if (tail != 0) {
            const auto block = static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(blocks[full], folding), wanted)));
            // Characters covered by both blocks set the same bits twice, which OR leaves
            // unchanged.
            hits |= std::uint64_t{block} << tail_start;
        }
        const std::uint64_t before_bound = hits & inside & ((std::uint64_t{1} << bound) - 1);
        const std::uint64_t from_first = before_bound & ~((std::uint64_t{1} << first[i]) - 1);
        if (from_first == 0) {
            // Not the prefilter's positions for these texts.
            return IMPOSSIBLE_SCORE;
        }
        rows[i] = from_first;
        // The highest bit left is this character's last possible position, and serves as the
        // exclusive limit for the character before it.
        bound = static_cast<std::size_t>(63 - __builtin_clzll(from_first));
    }

    const std::int64_t gap_extend = costs.gap_extend;
    const std::int64_t open_cost = costs.open_cost;
    const std::int64_t floor = std::int64_t{IMPOSSIBLE_SCORE} + open_cost;

    // The previous row's cells that this row reads (diag_*), this row's cells
    // at its matches and edge (cell_*), and the cells handed to the next row.
    std::int32_t diag_m[SHORT_CHOICE];
    std::int32_t diag_p[SHORT_CHOICE];
    std::int32_t diag_carried[SHORT_CHOICE];
    std::int32_t next_m[SHORT_CHOICE];
    std::int32_t next_p[SHORT_CHOICE];
    std::int32_t next_carried[SHORT_CHOICE];
    // One entry longer than the others, since these are indexed by column and a match at position
    // x fills column x + 1. None of the arrays is cleared: entries are read only where the bit
    // masks say they were written.
    std::int32_t cell_m[SHORT_CHOICE + 1];
    std::int32_t cell_p[SHORT_CHOICE + 1];
    std::int32_t cell_carried[SHORT_CHOICE + 1];
    for (std::uint64_t bits = rows[0]; bits != 0; bits &= bits - 1) {
        const auto x = static_cast<unsigned>(__builtin_ctzll(bits));
        diag_m[x] = IMPOSSIBLE_SCORE;
        diag_p[x] = costs.gap_extend;
        diag_carried[x] = 0;
    }

    std::int32_t* dm = diag_m;
    std::int32_t* dp = diag_p;
    std::int32_t* dc = diag_carried;
    std::int32_t* nm = next_m;
    std::int32_t* np = next_p;
    std::int32_t* nc = next_carried;
    std::int32_t best = IMPOSSIBLE_SCORE;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char pc = pattern[i];
        const std::size_t edge = first[i];
        // The row's first match, at position first[i], fills column first[i] + 1, so the edge
        // column never holds a match of this row.
        cell_m[edge] = IMPOSSIBLE_SCORE;
        cell_p[edge] = IMPOSSIBLE_SCORE;
        cell_carried[edge] = 0;
        std::size_t at = edge;
        std::int64_t at_m = IMPOSSIBLE_SCORE;
        std::int64_t at_p = IMPOSSIBLE_SCORE;
        best = IMPOSSIBLE_SCORE;
        for (std::uint64_t bits = rows[i]; bits != 0; bits &= bits - 1) {
            const auto x = static_cast<std::size_t>(__builtin_ctzll(bits));
            const std::size_t column = x + 1;
            const std::int64_t after = std::max(at_m + open_cost, at_p + gap_extend);
            const auto skipped = static_cast<std::int64_t>(column - at - 1);
            // The floor applies only when a column without a match lies in between; adjacent
            // columns leave no such cell to open a gap at.
            const std::int64_t p_score =
                skipped == 0 ? after : std::max(floor, after + skipped * gap_extend);
            const unsigned char c = bytes[x];
            const std::int32_t pb = x == 0 ? costs.first_bonus
                                           : costs.role_bonus[static_cast<int>(role_of(
                                                 CharType::of(bytes[x - 1]), CharType::of(c)))];
            const std::int32_t gain = c == pc ? costs.exact_reward : costs.folded_reward;
            const std::int32_t carried = std::max({costs.run_bonus, pb, dc[x]});
            // Two ways to arrive: continue a run from the previous character's match, adding the
            // carried bonus, or end a gap, adding only this position's bonus.
            const std::int32_t from_run = add(dm[x], carried);
            const std::int32_t from_gap = add(dp[x], pb);
            const std::int32_t m_score = add(std::max(from_run, from_gap), gain);
            cell_m[column] = m_score;
            cell_p[column] = static_cast<std::int32_t>(p_score);
            cell_carried[column] = carried;
            at = column;
            at_m = m_score;
            at_p = p_score;
            best = std::max(best, m_score);
        }
        // Leaves before rows[i + 1] is read, which is not set for the last pattern character.
        if (i + 1 == n) {
            break;
        }
        // Column q of this row is the gap after the nearest column at or
        // before q that holds a match, or the edge.
        const std::uint64_t filled = (rows[i] << 1) | (std::uint64_t{1} << edge);
        for (std::uint64_t bits = rows[i + 1]; bits != 0; bits &= bits - 1) {
            const auto q = static_cast<std::size_t>(__builtin_ctzll(bits));
            // Keeps bits 0 to q inclusive. The edge bit always remains, because first positions
            // rise and q is at least first[i + 1]; the bit scan below is undefined for zero.
            const std::uint64_t upto = filled & ((std::uint64_t{2} << q) - 1);
            const auto a = static_cast<std::size_t>(63 - __builtin_clzll(upto));
            // With default costs and "ab" in "a_b", row 0 has m_score 31 in column 1. The b at q =
            // 2 finds a = 1 and skipped = 0, so it is handed 31 - 4 = 27; if its role is
            // AfterPunct, it scores 27 + 7 + 16 = 50.
            const std::int64_t after =
                std::max(std::int64_t{cell_m[a]} + open_cost, std::int64_t{cell_p[a]} + gap_extend);
            // Signed, because a == q gives -1; the gap worked out in that case is discarded below
            // in favour of the cell itself.
            const auto skipped = static_cast<std::int64_t>(q) - static_cast<std::int64_t>(a) - 1;
            const std::int64_t gap =
                skipped <= 0 ? after : std::max(floor, after + skipped * gap_extend);
            const bool here = a == q;
            nm[q] = here ? cell_m[a] : IMPOSSIBLE_SCORE;
            np[q] = here ? cell_p[a] : static_cast<std::int32_t>(gap);
            nc[q] = here ? cell_carried[a] : 0;
        }
        // All three fields of a cell live in separate arrays and must change over together.
        std::swap(dm, nm);
        std::swap(dp, np);
        std::swap(dc, nc);
    }
    // `best` was reset at the start of each row, so only alignments that place the whole pattern
    // count.
    return best;
}

// The template's body is visible only in this source file, so other files can link just these two
// character types.
template std::int32_t score_sparse<unsigned char>(std::basic_string_view<unsigned char>,
                                                  std::basic_string_view<unsigned char>,
                                                  const std::size_t*, const std::size_t*, bool,
                                                  const RowCosts&, ScratchBuffers&);
template std::int32_t score_sparse<char32_t>(std::u32string_view, std::u32string_view,
                                             const std::size_t*, const std::size_t*, bool,
                                             const RowCosts&, ScratchBuffers&);

}  // namespace tessaly::fuzzy
