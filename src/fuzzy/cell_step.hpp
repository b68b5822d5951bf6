#pragma once
// The rules that fill one cell of the score matrix, shared by every version
// of the rows. A cell has two halves: its m_score, reached only where the
// row's pattern character matches the column's choice character, from the
// diagonal cell; and its p_score, from the left cell.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/row_costs.hpp"

namespace tessaly::fuzzy {

// Score arithmetic is plain 32-bit two's-complement addition. Done in unsigned
// so that a pathological text (tens of millions of characters) wraps instead
// of overflowing a signed integer.
constexpr std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

struct MatchStep {
    std::int32_t m_score;
    std::int32_t carried_bonus;
    bool m_via_skip;
};

// The m half of a cell whose characters match, with the column's position
// bonus and the match's reward. A tie goes to the run.
constexpr MatchStep match_step(const MatrixCell& diag, std::int32_t position_bonus,
                               std::int32_t gain, std::int32_t run_bonus) {
    const std::int32_t carried = std::max({run_bonus, position_bonus, diag.carried_bonus});
    const std::int32_t from_run = add(diag.m_score, carried);
    const std::int32_t from_gap = add(diag.p_score, position_bonus);
    return MatchStep{add(std::max(from_run, from_gap), gain), carried, from_run < from_gap};
}

struct GapStep {
    std::int32_t p_score;
    bool p_via_skip;
};

// The p half of a cell: a gap opened after the left cell's match, or the left
// cell's gap extended.
constexpr GapStep gap_step(std::int32_t left_m, std::int32_t left_p, const RowCosts& costs) {
    const std::int32_t open = add(left_m, costs.open_cost);
    const std::int32_t extend = add(left_p, costs.gap_extend);
    return GapStep{std::max(open, extend), extend > open};
}

// The m half of a cell whose characters do not match.
inline constexpr MatchStep NO_MATCH{IMPOSSIBLE_SCORE, 0, true};

constexpr MatrixCell cell_of(const MatchStep& m, const GapStep& p) {
    return MatrixCell{m.m_score, p.p_score, m.carried_bonus, m.m_via_skip, p.p_via_skip};
}

// The p_score `skipped` columns past the cell after (left_m, left_p), when no
// column in between matches: each of those has m_score IMPOSSIBLE_SCORE, so
// their gap steps add up to one. Exact only where RowCosts::fits holds.
constexpr std::int32_t gap_run(std::int32_t left_m, std::int32_t left_p, std::size_t skipped,
                               const RowCosts& costs) {
    const std::int32_t next = gap_step(left_m, left_p, costs).p_score;
    if (skipped == 0) {
        return next;
    }
    // A gap opened at a cell that no alignment reaches.
    const std::int64_t floor = std::int64_t{IMPOSSIBLE_SCORE} + costs.open_cost;
    return static_cast<std::int32_t>(
        std::max(floor, next + static_cast<std::int64_t>(skipped) * costs.gap_extend));
}

}  // namespace tessaly::fuzzy
