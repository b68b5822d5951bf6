/*
 * Scores a choice against a pattern one choice character at a time, keeping only the latest cell
 * of each pattern row, so the working memory grows with the pattern and not with the choice.
 * Pieces are pulled from the choice until an empty one comes. A row opens at the first character
 * that can take its place in the pattern, and the result is the best m_score the last row reaches.
 * No result means either that some row never opened or that the cancel signal was seen; the caller
 * can't tell which from the return value. The scratch buffers serve one call at a time.
 */
#include "fuzzy/column_scan.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "fuzzy/cell_step.hpp"
#include "fuzzy/char_class.hpp"
#include "fuzzy/matrix_cell.hpp"

namespace tessaly::fuzzy {

namespace {

// Counts cells worked out and looks at the cancel signal once per few tens of
// thousands of them: well under a millisecond of work between looks, and no
// atomic load in the loop's common step.
class WorkMeter {
  public:
    explicit WorkMeter(const CancelSignal* cancel) noexcept : cancel_(cancel) {}

    // True once the signal is found raised.
    bool spend(std::size_t cells) noexcept {
        // Using the budget up exactly also leads to a look, and any excess is dropped. Sixteen
        // charges of 4096 make 65536, so the sixteenth one looks. Without a signal the answer is
        // always false.
        if (cells < left_) {
            left_ -= cells;
            return false;
        }
        left_ = CELLS_BETWEEN_LOOKS;
        return cancel_ != nullptr && cancel_->raised();
    }

  private:
    static constexpr std::size_t CELLS_BETWEEN_LOOKS = std::size_t{1} << 16;
    const CancelSignal* cancel_;
    std::size_t left_ = CELLS_BETWEEN_LOOKS;
};

// For each character a choice can hold, the pattern characters it matches,
// highest index first. Keys are bytes, or for code points the ASCII ones and
// then the pattern's own characters above ASCII in sorted order; a choice
// character above ASCII that the pattern lacks matches nothing.
template <class Ch>
class RowLists {
  public:
    RowLists(std::basic_string_view<Ch> pattern, bool case_sensitive, ScratchBuffers& scratch);

    struct Span {
        const std::uint32_t* begin;
        const std::uint32_t* end;
    };

    Span of(Ch c) const noexcept {
        std::size_t key;
        if constexpr (sizeof(Ch) == 1) {
            key = c;
        } else if (c < 128) {
            key = c;
        } else {
            const char32_t* const found = std::lower_bound(wide_, wide_ + wide_count_, c);
            if (found == wide_ + wide_count_ || *found != c) {
                return Span{rows_, rows_};
            }
            key = 128 + static_cast<std::size_t>(found - wide_);
        }
        return Span{rows_ + starts_[key], rows_ + starts_[key + 1]};
    }

  private:
    const std::uint32_t* starts_;
    const std::uint32_t* rows_;
    const char32_t* wide_ = nullptr;
    std::size_t wide_count_ = 0;
};

template <class Ch>
RowLists<Ch>::RowLists(std::basic_string_view<Ch> pattern, bool case_sensitive,
                       ScratchBuffers& scratch) {
    // The search scores every window against one pattern: the lists are kept
    // for the thread's next call and built again only for another pattern.
    std::string& built_for = scratch.row_lists_for;
    const std::size_t key_bytes = pattern.size() * sizeof(Ch);
    const char tag = static_cast<char>(sizeof(Ch) * 2 + (case_sensitive ? 1 : 0));
    // The size is compared first, so the tag is read only from a key that has one and memcmp stays
    // inside it. The tag keeps apart lists that the same pattern bytes would otherwise share: 2 or
    // 3 for bytes, 8 or 9 for code points, the odd one being case-sensitive.
    const bool known = built_for.size() == key_bytes + 1 && built_for[0] == tag &&
                       std::memcmp(built_for.data() + 1, pattern.data(), key_bytes) == 0;

    const std::size_t n = pattern.size();
    if (!known) {
        std::vector<char32_t>& wide = scratch.wide_keys;
        wide.clear();
        if constexpr (sizeof(Ch) != 1) {
            for (const Ch pc : pattern) {
                if (pc >= 128) {
                    wide.push_back(pc);
                }
            }
            std::sort(wide.begin(), wide.end());
            wide.erase(std::unique(wide.begin(), wide.end()), wide.end());
        }
        const std::size_t keys = sizeof(Ch) == 1 ? 256 : 128 + wide.size();
        std::vector<std::uint32_t>& starts = scratch.row_list_starts;
        // One slot more than there are keys, so that the last key also finds its end in the slot
        // after its start.
        starts.assign(keys + 1, 0);
        // A folded letter is listed under two keys and any other character under one, so 2 * n
        // entries hold all the lists.
        std::uint32_t* const rows = room(scratch.row_lists, 2 * n);

        auto key_of = [&wide](char32_t c) -> std::size_t {
            if (sizeof(Ch) == 1 || c < 128) {
                return c;
            }
            // The search always finds its character here, because every pattern character above
            // ASCII was put into the sorted keys first.
            return 128 + static_cast<std::size_t>(std::lower_bound(wide.begin(), wide.end(), c) -
                                                  wide.begin());
        };
        // A folded letter matches its two cases; any other character itself.
        auto each_key = [&](std::size_t i, auto&& visit) {
            const FoldedChar want = FoldedChar::of(pattern[i], case_sensitive);
            visit(key_of(want.want));
            if (want.fold != 0) {
                visit(key_of(want.want & ~char32_t{0x20}));
            }
        };
        // A counting sort: counts go one slot up, so the running sum turns them into starts. For
        // "aba" with case folded, 'A' and 'a' count 2 each, 'B' and 'b' 1 each; the lists then
        // start at 0 for 'A', 2 for 'B', 3 for 'a' and 5 for 'b', and end at 6.
        for (std::size_t i = 0; i < n; ++i) {
            each_key(i, [&starts](std::size_t key) { ++starts[key + 1]; });
        }
        for (std::size_t k = 0; k < keys; ++k) {
            starts[k + 1] += starts[k];
        }
        std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
        // Going from the last index down puts the highest first in each list, so 'a' in "aba" gets
        // 2, 0. The column walk relies on this order. The write positions are a copy, since the
        // starts themselves must survive for lookups.
        for (std::size_t i = n; i-- > 0;) {
            each_key(i, [&](std::size_t key) { rows[fill[key]++] = static_cast<std::uint32_t>(i); });
        }
        built_for.assign(1, tag);
        built_for.append(reinterpret_cast<const char*>(pattern.data()), key_bytes);
    }
    // The lists are borrowed from the scratch, so building lists for another pattern in the same
    // scratch makes these pointers useless.
    starts_ = scratch.row_list_starts.data();
    rows_ = scratch.row_lists.data();
    if constexpr (sizeof(Ch) != 1) {
        wide_ = scratch.wide_keys.data();
        wide_count_ = scratch.wide_keys.size();
    }
}

// The row's cell at `column`, which lies at or after its last worked-out one.
inline MatrixCell cell_at(const OpenRow& row, std::size_t column, const RowCosts& costs) {
    if (column == row.at) {
        return MatrixCell{row.m_score, row.p_score, row.carried_bonus, false, false};
    }
    // A match in between would have replaced the row's stored cell, so only gap steps lie between
    // the two columns. With the stored cell at column 3 and column 6 wanted, one step leads to 4
    // and the two skipped columns extend it. The flags are placeholders: match_step doesn't read
    // them.
    return MatrixCell{IMPOSSIBLE_SCORE, gap_run(row.m_score, row.p_score, column - row.at - 1, costs),
                      0, false, false};
}

// Only the cells where a row's character matches the column's: per column,
// the work is the number of open rows that match it.
template <class Ch>
std::optional<std::int32_t> sparse_columns(ChoicePieces<Ch>& choice,
                                           std::basic_string_view<Ch> pattern,
                                           bool case_sensitive, const RowCosts& costs,
                                           const CancelSignal* cancel, ScratchBuffers& scratch) {
    const std::size_t n = pattern.size();
    const RowLists<Ch> lists(pattern, case_sensitive, scratch);
    OpenRow* const rows = room(scratch.open_rows, n);
    // Row 0 takes this same cell as its diagonal at every column, so characters before the first
    // match cost nothing. The pattern must not be empty, as its first character is read
    // unconditionally below.
    const MatrixCell before_pattern = initial_cell(costs.gap_extend);
    WorkMeter meter(cancel);

    std::size_t open = 0;  // rows 0 .. open - 1 have met their first position
    FoldedChar next_first = FoldedChar::of(pattern[0], case_sensitive);
    std::int32_t best = IMPOSSIBLE_SCORE;
    Ch previous = 0;
    std::size_t x = 0;
    for (std::basic_string_view<Ch> piece = choice.next(); !piece.empty(); piece = choice.next()) {
        for (const Ch c : piece) {
            // Opening comes before the list lookup so that the new row is worked out for this very
            // character. One character opens at most one row: with pattern "aa", a single 'a'
            // opens row 0 and the second row needs another.
            if (open < n && next_first.matches(c)) {
                rows[open] = OpenRow{IMPOSSIBLE_SCORE, IMPOSSIBLE_SCORE, 0,
                                     static_cast<std::uint32_t>(x)};
                if (++open < n) {
                    next_first = FoldedChar::of(pattern[open], case_sensitive);
                }
            }
            const auto [first, end] = lists.of(c);
            const std::uint32_t* r = first;
            // Rows not yet open have no stored cell to read. They stand at the front of the
            // descending list: at the first 'a' for "aba" only row 0 is open, so index 2 is passed
            // over and 0 is worked out.
            while (r != end && *r >= open) {
                ++r;
            }
            if (r != end) {
                const std::int32_t bonus =
                    x == 0 ? costs.first_bonus : costs.role_bonus_of(previous, c);
                // Highest row first: each reads the row above it as it stood
                // before this column.
                for (; r != end; ++r) {
                    const std::size_t i = *r;
                    const MatrixCell diag = i == 0 ? before_pattern : cell_at(rows[i - 1], x, costs);
                    const MatchStep step =
                        match_step(diag, bonus, costs.gain(c, pattern[i]), costs.run_bonus);
                    OpenRow& row = rows[i];
                    // Columns are numbered one past the character's index, because column 0 stands
                    // before the choice. The p half is worked out from the row's old cell before
                    // the assignment replaces it.
                    row = OpenRow{step.m_score, gap_run(row.m_score, row.p_score, x - row.at, costs),
                                  step.carried_bonus, static_cast<std::uint32_t>(x + 1)};
                    // Only a match in the last row completes the pattern, and taking the best over
                    // all of them leaves the characters after it free of cost.
                    if (i + 1 == n) {
                        best = std::max(best, step.m_score);
                    }
                }
                if (meter.spend(static_cast<std::size_t>(end - first))) {
                    return std::nullopt;
                }
            }
            // Both carry over into the next piece: its first character needs the one before it for
            // its word role, and by then a decoded piece's room has been overwritten.
            previous = c;
            ++x;
        }
        // Charges the characters themselves too, so that pieces in which nothing matches still
        // bring the next look closer.
        if (meter.spend(piece.size())) {
            return std::nullopt;
        }
    }
    if (open < n) {
        return std::nullopt;
    }
    return best;
}

// Prints one column's open rows as m_score, p_score and carried bonus; an "s" after a score marks
// the half that was reached through a gap.
void dump_column(std::size_t column, const MatrixCell* cells, std::size_t open) {
    std::printf("column %zu:", column);
    for (std::size_t i = 0; i < open; ++i) {
        const MatrixCell& cell = cells[i];
        std::printf(" [%d%s %d%s %d]", cell.m_score, cell.m_via_skip ? "s" : "", cell.p_score,
                    cell.p_via_skip ? "s" : "", cell.carried_bonus);
    }
    std::printf("\n");
}

// Every cell of every open row: exact for any choice length and settings,
// since each cell takes the same additions as in the rows' programme.
template <class Ch>
std::optional<std::int32_t> dense_columns(ChoicePieces<Ch>& choice,
                                          std::basic_string_view<Ch> pattern, bool case_sensitive,
                                          const RowCosts& costs, ColumnOptions options,
                                          ScratchBuffers& scratch) {
    const std::size_t n = pattern.size();
    // The buffer may hold cells of an earlier call. Only rows below the open count are read, and
    // each is set to the edge cell as it opens.
    MatrixCell* const column = room(scratch.cell_buffer, n);
    FoldedChar* const wanted = room(scratch.folded_pattern, n);
    for (std::size_t i = 0; i < n; ++i) {
        wanted[i] = FoldedChar::of(pattern[i], case_sensitive);
    }
    const MatrixCell before_pattern = initial_cell(costs.gap_extend);
    WorkMeter meter(options.cancel);

    std::size_t open = 0;
    FoldedChar next_first = FoldedChar::of(pattern[0], case_sensitive);
    std::int32_t best = IMPOSSIBLE_SCORE;
    Ch previous = 0;
    std::size_t x = 0;
    for (std::basic_string_view<Ch> piece = choice.next(); !piece.empty(); piece = choice.next()) {
        for (const Ch c : piece) {
            if (open < n && next_first.matches(c)) {
                column[open] = EDGE_CELL;
                if (++open < n) {
                    next_first = FoldedChar::of(pattern[open], case_sensitive);
                }
            }
            const std::int32_t bonus = x == 0 ? costs.first_bonus : costs.role_bonus_of(previous, c);
            // One array serves as both the old and the new column. Going down from the highest
            // row, column[i - 1] still holds the previous column's cell when row i takes it as its
            // diagonal; going upwards would let one character match two rows.
            for (std::size_t i = open; i-- > 0;) {
                const Ch pc = pattern[i];
                const MatrixCell& left = column[i];
                const MatchStep m =
                    wanted[i].matches(c)
                        ? match_step(i == 0 ? before_pattern : column[i - 1], bonus,
                                     costs.gain(c, pc), costs.run_bonus)
                        : NO_MATCH;
                column[i] = cell_of(m, gap_step(left.m_score, left.p_score, costs));
            }
            if (open == n) {
                best = std::max(best, column[n - 1].m_score);
            }
            if (options.debug_dump) {
                dump_column(x + 1, column, open);
            }
            previous = c;
            ++x;
            // The extra one makes columns count even while no row is open.
            if (meter.spend(open + 1)) {
                return std::nullopt;
            }
        }
    }
    if (options.debug_dump) {
        std::fflush(stdout);
    }
    if (open < n) {
        return std::nullopt;
    }
    return best;
}

}  // namespace

// The choice is a copy, so reading it to the end leaves the caller's own position alone, though a
// decoding room is still shared and gets overwritten.
template <class Ch>
std::optional<std::int32_t> score_columns(ChoicePieces<Ch> choice,
                                          std::basic_string_view<Ch> pattern, bool case_sensitive,
                                          const RowCosts& costs, ColumnOptions options,
                                          ScratchBuffers& scratch) {
    // A dump needs whole columns, which the sparse walk never has. That walk also jumps gaps with
    // gap_run, so where RowCosts::fits does not hold the caller must ask for every cell.
    if (options.every_cell || options.debug_dump) {
        return dense_columns(choice, pattern, case_sensitive, costs, options, scratch);
    }
    return sparse_columns(choice, pattern, case_sensitive, costs, options.cancel, scratch);
}

// The template's body is visible only here, so these two character types are the ones other
// sources can link against.
template std::optional<std::int32_t> score_columns<unsigned char>(
    ChoicePieces<unsigned char>, std::basic_string_view<unsigned char>, bool, const RowCosts&,
    ColumnOptions, ScratchBuffers&);
template std::optional<std::int32_t> score_columns<char32_t>(ChoicePieces<char32_t>,
                                                             std::u32string_view, bool,
                                                             const RowCosts&, ColumnOptions,
                                                             ScratchBuffers&);

}  // namespace tessaly::fuzzy
