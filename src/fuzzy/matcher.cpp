/*
 * Scores a choice in stages that run from cheap to dear. A scan of the raw bytes turns away
 * choices that cannot hold the pattern, then score_candidate picks the form in which both texts
 * are compared (bytes in place, narrowed bytes or code points), and score_found or
 * score_by_columns leads to the scorer that fits the length and limits. The views passed along
 * point into the caller's texts or the thread's scratch buffers, so the buffers may be released
 * only once the score is known. With keep_buffers off that happens at the end of a call, whether
 * it matched or not.
 */
#include "fuzzy/matcher.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>

#include "core/utf8_codec.hpp"
#include "fuzzy/cell_step.hpp"
#include "fuzzy/choice_pieces.hpp"
#include "fuzzy/column_scan.hpp"
#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/pattern.hpp"
#include "fuzzy/prefilter.hpp"
#include "fuzzy/row_costs.hpp"
#include "fuzzy/short_choice.hpp"

namespace tessaly::fuzzy {

namespace {

using Bytes = std::basic_string_view<unsigned char>;

// Views the same memory as unsigned bytes without copying, so the result lasts no longer than
// `text` does. Unsigned bytes keep values from 0x80 up positive when they are widened to char32_t.
Bytes bytes_of(std::string_view text) {
    return Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Scores one alignment in time linear in the choice: find the tightest window that ends at the
// last greedy position, then add up gains, bonuses and gap costs along it. The pattern must not be
// empty, and `first` must hold one ascending position per pattern character, all inside the
// choice.
template <class Ch>
std::int64_t simple_pass(std::basic_string_view<Ch> choice, std::basic_string_view<Ch> pattern,
                         const std::size_t* first, bool case_sensitive, const RowCosts& costs) {
    const std::size_t n = pattern.size();
    // A single character has no window to tighten and no gaps, so its score is just the role bonus
    // at its first position, with 0 standing for the character before the text's start.
    if (n == 1) {
        const char32_t before = first[0] == 0 ? 0 : choice[first[0] - 1];
        return costs.role_bonus_of(before, choice[first[0]]);
    }

    // Walk back from the last pattern character's first match to the latest
    // start that still takes the whole pattern: the tightest window.
    const std::size_t last = first[n - 1];
    std::size_t start = first[0];
    std::size_t k = n;
    // For choice "aab" and pattern "ab", `first` is {0, 2}: j = 2 takes 'b', j = 1 takes 'a', and
    // start becomes 1 instead of 0. Testing j before the decrement lets the loop visit first[0]
    // itself and still stop when that is 0, where an unsigned j >= 0 test would never fail.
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
            // Within a run of adjacent matches the bonus can only grow: a strong role bonus at the
            // run's start is carried to the matches after it, until a gap sets `run` back to 0.
            run = std::max({run, costs.run_bonus, costs.role_bonus_of(previous, c)});
            sum = add(sum, costs.gain(c, pattern[k]));
            // The first match after a gap gets its gain alone. Its bonus is still kept in `run`,
            // so the next adjacent match can collect it.
            if (!in_gap) {
                sum = add(sum, run);
            }
            in_gap = false;
            ++k;
        } else {
            // The first skipped character pays open_cost and each further one gap_extend, so a gap
            // of three costs one open_cost and two gap_extend.
            sum = add(sum, in_gap ? costs.gap_extend : costs.open_cost);
            run = 0;
            in_gap = true;
        }
        previous = c;
    }
    return sum;
}

// The matrix one column at a time; `length_bound` is at least the choice's
// length in characters.
template <class Ch>
std::optional<std::int64_t> score_by_columns(const VorloMatcherV2& scorer, ChoicePieces<Ch> choice,
                                             std::size_t length_bound,
                                             std::basic_string_view<Ch> pattern,
                                             bool case_sensitive, const RowCosts& costs,
                                             ScratchBuffers& scratch, const CancelSignal* cancel) {
    ColumnOptions options;
    options.every_cell = !costs.fits(length_bound);
    options.debug_dump = scorer.debug_dump;
    options.cancel = cancel;
    const std::optional<std::int32_t> best =
        score_columns(choice, pattern, case_sensitive, costs, options, scratch);
    // A missing pattern and a raised cancel signal both arrive here as no score; the caller cannot
    // tell them apart from the result.
    if (!best) {
        return std::nullopt;
    }
    return *best;
}

// A choice whose characters are all in memory, with the prefilter's first
// positions.
template <class Ch>
std::optional<std::int64_t> score_found(const VorloMatcherV2& scorer,
                                        std::basic_string_view<Ch> choice,
                                        std::basic_string_view<Ch> pattern,
                                        const std::size_t* first, bool case_sensitive,
                                        ScratchBuffers& scratch, const CancelSignal* cancel) {
    const RowCosts& costs = scratch.costs_for(scorer.settings);
    const std::size_t m = choice.size();
    // The count depends on the choice's length alone: 49 characters make 2 * 50 = 100 cells. A
    // limit of 100 still allows the full scorer there, because only a count above the limit goes
    // to simple_pass.
    const std::size_t cell_count = 2 * (m + 1);
    if (scorer.cell_limit != 0 && scorer.cell_limit < cell_count) {
        return simple_pass(choice, pattern, first, case_sensitive, costs);
    }
    // score_short is called for byte texts only, so the test is made at compile time and the
    // char32_t version of this function never names it with the wrong type.
    if constexpr (std::is_same_v<Ch, unsigned char>) {
        if (m <= SHORT_CHOICE && !scorer.debug_dump && costs.fits(m)) {
            return score_short(choice, pattern, first, case_sensitive, costs);
        }
    }
    // `first` is not handed on: the column scan finds the greedy positions itself as it reads.
    return score_by_columns(scorer, ChoicePieces<Ch>::whole(choice), m, pattern, case_sensitive,
                            costs, scratch, cancel);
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
    // Stays null for a pattern that is not ASCII: its byte offsets would not be character
    // positions, so the scan is asked for a yes or no alone.
    first_bytes = nullptr;
    if (ascii) {
        first_bytes = pattern.size() <= FIRST_ON_STACK
                          ? on_stack
                          : room(buffers_.local().first_positions, pattern.size());
    }
    // For a pattern beyond ASCII a yes is only provisional. The two bytes of "é" (C3 A9) also
    // occur in order in "ã©" (C3 A3 C2 A9), which does not contain it, so the later steps must
    // check whole characters again.
    if (byte_subsequence(choice, pattern, case_sensitive, first_bytes)) {
        return true;
    }
    // A rejected call never reaches the release at the end of score_candidate, so it has to be
    // done here. Views that score() made into these buffers are dead from this point, and it
    // returns without reading them.
    if (!keep_buffers) {
        buffers_.local().release();
    }
    return false;
}

// Picks the cheapest form in which both texts can be compared and scores them in it. Call it only
// after passes_bytes said yes: `first_bytes` is read only when both texts are ASCII, and
// `on_stack` must have room for FIRST_ON_STACK entries.
std::optional<std::int64_t> VorloMatcherV2::score_candidate(std::string_view choice,
                                                            const detail::PatternParts& pattern,
                                                            std::size_t* first_bytes,
                                                            std::size_t* on_stack,
                                                            const CancelSignal* cancel) const {
    const bool case_sensitive = pattern.case_sensitive;
    ScratchBuffers& scratch = buffers_.local();
    std::optional<std::int64_t> result;
    if (pattern.ascii && is_ascii(choice)) {
        // Bytes are code points here: the texts are scored in place and the
        // byte scan's offsets are the first positions.
        result = score_found(*this, bytes_of(choice), bytes_of(pattern.text), first_bytes,
                             case_sensitive, scratch, cancel);
    } else if (choice.size() > PIECE_CHARACTERS && cell_limit == 0) {
        // A long choice is decoded a piece at a time as the columns read it.
        // (The fast path walks back over its text, so a cell limit keeps the
        // whole decoding below.)
        const RowCosts& costs = scratch.costs_for(settings);
        // choice.size() counts bytes, which is never less than the number of characters, so it
        // serves as the length bound before anything is decoded. The buffer needs room for one
        // piece only.
        if (pattern.narrowable) {
            unsigned char* const room_for = room(scratch.narrow_choice, PIECE_CHARACTERS);
            result = score_by_columns(
                *this, ChoicePieces<unsigned char>::decoded(choice, room_for, pattern.kept),
                choice.size(), bytes_of(pattern.narrowed), case_sensitive, costs, scratch, cancel);
        } else {
            char32_t* const room_for = room(scratch.choice_buffer, PIECE_CHARACTERS);
            result = score_by_columns(*this, ChoicePieces<char32_t>::decoded(choice, room_for),
                                      choice.size(), pattern.points, case_sensitive, costs,
                                      scratch, cancel);
        }
    } else if (pattern.narrowable) {
        // Positions must be found afresh, even for an ASCII pattern: in "éa" the 'a' is at byte 2
        // but at character 1. The byte offsets are not needed any more, so the same stack array
        // can be written over.
        std::size_t* const first = pattern.narrowed.size() <= FIRST_ON_STACK
                                       ? on_stack
                                       : room(scratch.first_positions, pattern.narrowed.size());
        // One output byte per character, and a character takes at least one byte of UTF-8, so
        // choice.size() is always enough room.
        unsigned char* const narrow = room(scratch.narrow_choice, choice.size());
        const std::size_t m = decode_narrow(choice, narrow, pattern.kept);
        const std::string_view narrowed(reinterpret_cast<const char*>(narrow), m);
        // Here a byte stands for a whole character, so this scan settles what the raw one left
        // open; on a no, `result` stays empty.
        if (byte_subsequence(narrowed, pattern.narrowed, case_sensitive, first)) {
            result = score_found(*this, Bytes(narrow, m), bytes_of(pattern.narrowed), first,
                                 case_sensitive, scratch, cancel);
        }
    } else {
        // Reached only when the pattern has too many distinct characters above ASCII to narrow, so
        // the comparison falls back to full code points.
        char32_t* const choice_points = room(scratch.choice_buffer, choice.size());
        const std::u32string_view choice_text(choice_points, decode_utf8(choice, choice_points));
        std::size_t* const first = room(scratch.first_positions, pattern.points.size());
        if (cheap_matches_into(choice_text, pattern.points, case_sensitive, first)) {
            result = score_found(*this, choice_text, pattern.points, first, case_sensitive,
                                 scratch, cancel);
        }
    }
    // Must stay after the scoring: the choice, the first positions and, when called from score(),
    // the pattern may all lie in these buffers. The result is a plain number and outlives them.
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

// Scores one choice against a pattern whose own work is already done. `cancel` has an effect only
// where the columns do the scoring; simple_pass and score_short are not given it.
std::optional<std::int64_t> VorloMatcherV2::fuzzy_match(std::string_view choice,
                                                        const PreparedPattern& pattern,
                                                        const CancelSignal* cancel) const {
    // An empty pattern matches everything with score 0, not with no score. It must be caught
    // before the scorers, which index the pattern's last character.
    if (pattern.text().empty()) {
        return 0;
    }
    const detail::PatternParts parts = pattern.parts();
    // Declared here, not in passes_bytes, because first_bytes may point into it and
    // score_candidate still reads it.
    std::size_t on_stack[FIRST_ON_STACK];
    std::size_t* first_bytes;
    if (!passes_bytes(choice, parts.text, parts.case_sensitive, parts.ascii, on_stack,
                      first_bytes)) {
        return std::nullopt;
    }
    return score_candidate(choice, parts, first_bytes, on_stack, cancel);
}

std::optional<std::int64_t> VorloMatcherV2::fuzzy_match(std::span<const std::string_view> parts,
                                                        const PreparedPattern& pattern,
                                                        const CancelSignal* cancel) const {
    // Total bytes: the exact length for ASCII parts and an upper bound on the characters
    // otherwise, which is what score_by_columns needs.
    std::size_t m = 0;
    for (const std::string_view part : parts) {
        m += part.size();
    }
    // Past PIECE_CHARACTERS bytes (and so past SHORT_CHOICE) a choice scored
    // whole is read by the columns alone, ASCII in place and any other text
    // decoded a piece at a time; the parts are read the same way. Shorter
    // choices, and the scorer's other ways, take the joined text.
    static_assert(SHORT_CHOICE < PIECE_CHARACTERS);
    if (m <= PIECE_CHARACTERS || cell_limit != 0 || debug_dump) {
        std::string joined;
        joined.reserve(m);
        for (const std::string_view part : parts) {
            joined.append(part);
        }
        return fuzzy_match(joined, pattern, cancel);
    }
    if (pattern.text().empty()) {
        return 0;
    }
    const detail::PatternParts p = pattern.parts();
    // No list of positions is asked for, since every path below goes to the column scan, which
    // finds its own.
    if (!byte_subsequence(parts, p.text, p.case_sensitive)) {
        if (!keep_buffers) {
            buffers_.local().release();
        }
        return std::nullopt;
    }
    ScratchBuffers& scratch = buffers_.local();
    const RowCosts& costs = scratch.costs_for(settings);
    // One part with a byte outside ASCII sends all of them through decoding, because the column
    // scan reads the whole choice in a single form.
    const bool ascii = p.ascii && std::all_of(parts.begin(), parts.end(),
                                              [](std::string_view part) { return is_ascii(part); });
    std::optional<std::int64_t> result;
    if (ascii) {
        result = score_by_columns(*this, ChoicePieces<unsigned char>::in_place(parts), m,
                                  bytes_of(p.text), p.case_sensitive, costs, scratch, cancel);
    } else if (p.narrowable) {
        unsigned char* const room_for = room(scratch.narrow_choice, PIECE_CHARACTERS);
        result =
            score_by_columns(*this, ChoicePieces<unsigned char>::decoded(parts, room_for, p.kept),
                             m, bytes_of(p.narrowed), p.case_sensitive, costs, scratch, cancel);
    } else {
        char32_t* const room_for = room(scratch.choice_buffer, PIECE_CHARACTERS);
        result = score_by_columns(*this, ChoicePieces<char32_t>::decoded(parts, room_for), m,
                                  p.points, p.case_sensitive, costs, scratch, cancel);
    }
    if (!keep_buffers) {
        scratch.release();
    }
    return result;
}

// Scores against a pattern that was not prepared: the same facts PreparedPattern keeps are worked
// out in the thread's buffers and last for this call only.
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
        // `kept` and `points` may be left empty: an ASCII pattern has no characters to keep apart,
        // and the code point paths are taken only when `narrowable` is false.
        return score_candidate(
            choice, detail::PatternParts{pattern, case_sensitive, true, true, pattern, {}, {}},
            first_bytes, on_stack, nullptr);
    }
    ScratchBuffers& scratch = buffers_.local();
    // The pattern gets buffers of its own, apart from those score_candidate fills with the choice
    // and the positions; sharing one would overwrite the pattern while it is still being read.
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
    return score_candidate(choice, parts, first_bytes, on_stack, nullptr);
}

// Runs simple_pass on texts the caller has already decoded. Only the last position is checked
// against the choice, which is enough because the prefilter's positions ascend. An unusable list
// gives 0, and the costs are worked out on each call without touching the thread's buffers.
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
