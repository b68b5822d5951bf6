/*
 * Finds the best-scoring way to match a pattern inside a choice and which code points it uses.
 * best_alignment runs the score matrix one choice character at a time, keeping a single column of
 * scores but two bits for each cell saying where its two halves came from. walk_back then follows
 * those bits from the best end to the first pattern character. Inputs past the size bounds go to
 * the scorer's fuzzy_match and come back with a score but no positions.
 */
#include "fuzzy/alignment.hpp"

#include <string>

#include "core/utf8_codec.hpp"
#include "fuzzy/cell_step.hpp"
#include "fuzzy/char_class.hpp"
#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/row_costs.hpp"

namespace tessaly::fuzzy {

namespace {

// Each cell's two choices, two bits a cell, column after column.
class Choices {
  public:
    Choices(std::size_t columns, std::size_t rows)
        : rows_(rows), bits_((columns * rows * 2 + 7) / 8, 0) {}

    void set(std::size_t column, std::size_t row, bool m_via_skip, bool p_via_skip) noexcept {
        // With 3 rows, column 2, row 1 is cell 7, so its pair starts at bit 14: byte 1, shift 6. A
        // pair starts on an even bit and so never straddles two bytes. Bits are only ORed in, so a
        // cell may be set just once.
        const std::size_t bit = (column * rows_ + row) * 2;
        bits_[bit / 8] |= static_cast<unsigned char>(
            ((m_via_skip ? 1u : 0u) | (p_via_skip ? 2u : 0u)) << (bit % 8));
    }
    bool m_via_skip(std::size_t column, std::size_t row) const noexcept {
        return (bits_[(column * rows_ + row) * 2 / 8] >> ((column * rows_ + row) * 2 % 8)) & 1u;
    }
    bool p_via_skip(std::size_t column, std::size_t row) const noexcept {
        return (bits_[(column * rows_ + row) * 2 / 8] >> ((column * rows_ + row) * 2 % 8)) & 2u;
    }

  private:
    std::size_t rows_;
    std::vector<unsigned char> bits_;
};

// Walks the kept choices back from pattern character n - 1 matched at `end`.
// Empty when the walk meets a cell no alignment reaches.
std::vector<std::size_t> walk_back(const Choices& choices, std::u32string_view choice,
                                   std::u32string_view pattern,
                                   const std::vector<std::size_t>& first, bool case_sensitive,
                                   std::size_t end) {
    // For "ac" in "abc" the walk starts at x = 2 and i = 1, steps to the p half over "b", then to
    // the m half at x = 0, giving {0, 2}. Throughout, x stays at or above first[i], because the
    // entries of first strictly rise; this keeps x from wrapping below zero.
    std::vector<std::size_t> positions(pattern.size());
    std::size_t i = pattern.size() - 1;
    std::size_t x = end;
    bool matched = true;  // in the cell's m half; otherwise in its p half
    for (;;) {
        if (matched) {
            if (!chars_match(choice[x], pattern[i], case_sensitive)) {
                return {};
            }
            positions[i] = x;
            if (i == 0) {
                return positions;
            }
            // The flag of cell (x, i) names the half used in cell (x - 1, i - 1), so it must be
            // read before either index moves.
            matched = !choices.m_via_skip(x, i);
            --i;
        } else {
            // The cell left of the row's first one is its edge cell.
            if (x == first[i]) {
                return {};
            }
            matched = !choices.p_via_skip(x, i);
        }
        --x;
    }
}

}  // namespace

std::optional<Alignment> best_alignment(const VorloMatcherV2& scorer, std::string_view choice_text,
                                        const PreparedPattern& prepared) {
    const std::u32string_view pattern = prepared.parts().points;
    if (pattern.empty()) {
        return Alignment{0, {}};
    }
    const std::size_t n = pattern.size();
    // Dividing by n, which is not zero here, avoids the overflow a product could have. A pattern
    // of 32 characters allows 524288 bytes.
    if (choice_text.size() > MAX_ALIGNMENT_CHOICE_BYTES ||
        choice_text.size() > MAX_ALIGNMENT_CELLS / n) {
        const std::optional<std::int64_t> score = scorer.fuzzy_match(choice_text, prepared);
        if (!score) {
            return std::nullopt;
        }
        return Alignment{*score, {}};
    }
    const bool case_sensitive = prepared.case_sensitive();
    std::u32string choice(choice_text.size(), U'\0');
    choice.resize(decode_utf8(choice_text, choice.data()));
    const std::size_t m = choice.size();

    // The dense columns of the score matrix, as column_scan.cpp works them
    // out: pattern character i's row opens, with its edge cell, at the first
    // column it can take.
    const RowCosts costs = row_costs(scorer.settings);
    std::vector<MatrixCell> column(n);
    std::vector<FoldedChar> wanted;
    wanted.reserve(n);
    for (const char32_t pc : pattern) {
        wanted.push_back(FoldedChar::of(pc, case_sensitive));
    }
    Choices choices(m, n);
    std::vector<std::size_t> first;
    first.reserve(n);
    const MatrixCell before_pattern = initial_cell(costs.gap_extend);
    std::int32_t best = IMPOSSIBLE_SCORE;
    std::optional<std::size_t> end;
    char32_t previous = 0;
    for (std::size_t x = 0; x < m; ++x) {
        const char32_t c = choice[x];
        // One row at most opens per column, so first is also the subsequence test: "aa" against
        // "ba" opens one row of two and ends as no match.
        if (first.size() < n && wanted[first.size()].matches(c)) {
            column[first.size()] = EDGE_CELL;
            first.push_back(x);
        }
        const std::int32_t bonus = x == 0 ? costs.first_bonus : costs.role_bonus_of(previous, c);
        // Rows run downwards because column is overwritten in place: row i still needs the
        // previous column's value in row i - 1.
        for (std::size_t i = first.size(); i-- > 0;) {
            const MatrixCell& left = column[i];
            const MatchStep step = wanted[i].matches(c)
                                       ? match_step(i == 0 ? before_pattern : column[i - 1], bonus,
                                                    costs.gain(c, pattern[i]), costs.run_bonus)
                                       : NO_MATCH;
            column[i] = cell_of(step, gap_step(left.m_score, left.p_score, costs));
            choices.set(x, i, column[i].m_via_skip, column[i].p_via_skip);
        }
        if (first.size() == n) {
            const std::int32_t last = column[n - 1].m_score;
            // Among equal maxima the rightmost column ends the match.
            if (last >= best) {
                best = last;
                // An unreachable value can be the maximum at a character that does not match; no
                // end is kept then, and the score is returned without positions.
                end = wanted[n - 1].matches(c) ? std::optional<std::size_t>(x) : std::nullopt;
            }
        }
        previous = c;
    }
    if (first.size() < n) {
        return std::nullopt;
    }
    Alignment alignment{best, {}};
    if (end) {
        alignment.positions = walk_back(choices, choice, pattern, first, case_sensitive, *end);
    }
    return alignment;
}

std::optional<std::vector<std::size_t>> matched_positions(std::string_view choice,
                                                          std::string_view pattern) {
    const VorloMatcherV2 scorer;
    std::optional<Alignment> alignment = best_alignment(scorer, choice, scorer.prepare(pattern));
    if (!alignment) {
        return std::nullopt;
    }
    // A member of a local is not moved implicitly, so without std::move the vector would be
    // copied. An empty vector still means a match, unlike nullopt.
    return std::move(alignment->positions);
}

}  // namespace tessaly::fuzzy
