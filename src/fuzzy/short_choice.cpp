#include "fuzzy/short_choice.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "fuzzy/cell_step.hpp"
#include "fuzzy/char_class.hpp"
#include "fuzzy/folded_bytes.hpp"

namespace tessaly::fuzzy {

namespace {

// A cell left of any match in its row, `skipped` columns past `before`.
constexpr MatrixCell gap_cell(const MatrixCell& before, std::size_t skipped,
                              const RowCosts& costs) {
    return MatrixCell{IMPOSSIBLE_SCORE, gap_run(before.m_score, before.p_score, skipped, costs), 0,
                      false, false};
}

}  // namespace

std::int32_t score_short(std::basic_string_view<unsigned char> choice,
                         std::basic_string_view<unsigned char> pattern, const std::size_t* first,
                         bool case_sensitive, const RowCosts& costs) noexcept {
    const std::size_t m = choice.size();
    const std::size_t n = pattern.size();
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
    const std::uint64_t inside = (std::uint64_t{1} << m) - 1;

    // Bit x of rows[i]: pattern character i matches choice position x, and x
    // lies between the character's first and last possible positions.
    std::uint64_t rows[SHORT_CHOICE];
    std::size_t bound = m;
    for (std::size_t i = n; i-- > 0;) {
        const FoldedBytes wanted = FoldedBytes::of(FoldedChar::of(pattern[i], case_sensitive));
        std::uint64_t hits = 0;
        for (std::size_t b = 0; b < full; ++b) {
            hits |= std::uint64_t{wanted.hits(blocks[b])} << (16 * b);
        }
        if (tail != 0) {
            hits |= std::uint64_t{wanted.hits(blocks[full])} << tail_start;
        }
        const std::uint64_t before_bound = hits & inside & ((std::uint64_t{1} << bound) - 1);
        const std::uint64_t from_first = before_bound & ~((std::uint64_t{1} << first[i]) - 1);
        if (from_first == 0) {
            // Not the prefilter's positions for these texts.
            return IMPOSSIBLE_SCORE;
        }
        rows[i] = from_first;
        bound = static_cast<std::size_t>(63 - __builtin_clzll(from_first));
    }

    // The previous row's cells that this row reads (by choice position), this
    // row's cells at its matches and edge (by column), and the cells handed to
    // the next row.
    MatrixCell diag[SHORT_CHOICE];
    MatrixCell next[SHORT_CHOICE];
    MatrixCell cells[SHORT_CHOICE + 1];
    for (std::uint64_t bits = rows[0]; bits != 0; bits &= bits - 1) {
        diag[__builtin_ctzll(bits)] = initial_cell(costs.gap_extend);
    }

    MatrixCell* reads = diag;
    MatrixCell* hands = next;
    std::int32_t best = IMPOSSIBLE_SCORE;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char pc = pattern[i];
        const std::size_t edge = first[i];
        cells[edge] = EDGE_CELL;
        std::size_t at = edge;
        MatrixCell at_cell = EDGE_CELL;
        best = IMPOSSIBLE_SCORE;
        for (std::uint64_t bits = rows[i]; bits != 0; bits &= bits - 1) {
            const auto x = static_cast<std::size_t>(__builtin_ctzll(bits));
            const std::size_t column = x + 1;
            const MatchStep step = match_step(reads[x], costs.position_bonus(bytes, x),
                                              costs.gain(bytes[x], pc), costs.run_bonus);
            const std::int32_t p_score =
                gap_run(at_cell.m_score, at_cell.p_score, column - at - 1, costs);
            at_cell = MatrixCell{step.m_score, p_score, step.carried_bonus, false, false};
            cells[column] = at_cell;
            at = column;
            best = std::max(best, step.m_score);
        }
        if (i + 1 == n) {
            break;
        }
        // Column q of this row is the gap after the nearest column at or
        // before q that holds a match, or the edge.
        const std::uint64_t filled = (rows[i] << 1) | (std::uint64_t{1} << edge);
        for (std::uint64_t bits = rows[i + 1]; bits != 0; bits &= bits - 1) {
            const auto q = static_cast<std::size_t>(__builtin_ctzll(bits));
            const std::uint64_t upto = filled & ((std::uint64_t{2} << q) - 1);
            const auto a = static_cast<std::size_t>(63 - __builtin_clzll(upto));
            hands[q] = a == q ? cells[a] : gap_cell(cells[a], q - a - 1, costs);
        }
        std::swap(reads, hands);
    }
    return best;
}

}  // namespace tessaly::fuzzy
