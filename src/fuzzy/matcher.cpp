#include "fuzzy/matcher.hpp"

#include <algorithm>
#include <cstdio>

#include "fuzzy/prefilter.hpp"
#include "fuzzy/utf8.hpp"

namespace tessaly::fuzzy {

namespace {

using Bytes = std::basic_string_view<unsigned char>;

Bytes bytes_of(std::string_view text) {
    return Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Score arithmetic is plain 32-bit two's-complement addition. Done in unsigned
// so that a pathological text (tens of millions of characters) wraps instead
// of overflowing a signed integer.
constexpr std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Grows a buffer to at least `size` elements and never shrinks it, so a
// thread's buffers end up as large as its largest text and are not refilled
// with zeros on every call.
template <class T>
T* room(std::vector<T>& buffer, std::size_t size) {
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return buffer.data();
}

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
    std::optional<ScoredMatch> result = fuzzy(choice, pattern);
    if (!result) {
        return std::nullopt;
    }
    return result->score;
}

std::optional<ScoredMatch> VorloMatcherV2::fuzzy(std::string_view choice,
                                                 std::string_view pattern) const {
    if (pattern.empty()) {
        return ScoredMatch{0, {}};
    }
    const bool case_sensitive = resolve_case(case_rule, pattern);
    const bool ascii_pattern = is_ascii(pattern);
    // Most candidates fail here, on the raw bytes, before any decoding.
    if (ascii_pattern && !ascii_subsequence(choice, pattern, case_sensitive)) {
        return std::nullopt;
    }

    ScratchBuffers& scratch = buffers_.local();
    std::optional<std::int64_t> score;
    if (ascii_pattern && is_ascii(choice)) {
        // Bytes are code points here; the texts are scored in place.
        score = score_text(bytes_of(choice), bytes_of(pattern), case_sensitive, scratch);
    } else {
        char32_t* choice_points = room(scratch.choice_buffer, choice.size());
        const std::size_t m = decode_utf8(choice, choice_points);
        char32_t* pattern_points = room(scratch.pattern_buffer, pattern.size());
        const std::size_t n = decode_utf8(pattern, pattern_points);
        score = score_text(std::u32string_view(choice_points, m),
                           std::u32string_view(pattern_points, n), case_sensitive, scratch);
    }
    if (!keep_buffers) {
        scratch.release();
    }
    if (!score) {
        return std::nullopt;
    }
    return ScoredMatch{*score, {}};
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
    MatrixCell* const cells = room(scratch.cell_buffer, 2 * cols);

    std::int32_t* const bonus = room(scratch.position_bonus, cols);
    bonus[0] = 0;
    char32_t previous = 0;
    for (std::size_t j = 1; j <= m; ++j) {
        const char32_t c = choice[j - 1];
        bonus[j] = bonus_of(word_role(previous, c));
        previous = c;
    }
    if (m > 0) {
        bonus[1] =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(bonus[1]) *
                                      static_cast<std::uint32_t>(settings.first_char_factor));
    }

    const std::int32_t gap_open = settings.gap_open;
    const std::int32_t gap_extend = settings.gap_extend;
    const std::int32_t open_cost = add(gap_open, gap_extend);
    const std::int32_t run_bonus = settings.run_bonus;
    const std::int32_t exact_reward = reward(false);
    const std::int32_t folded_reward = reward(true);

    for (std::size_t j = 0; j <= m; ++j) {
        cells[j] = MatrixCell{IMPOSSIBLE_SCORE, gap_extend, 0, false, false};
    }

    for (std::size_t i = 0; i < n; ++i) {
        const MatrixCell* const prev = cells + (i % 2) * cols;
        MatrixCell* const cur = cells + ((i + 1) % 2) * cols;
        const char32_t pc = pattern[i];
        const char32_t pc_folded = case_sensitive ? pc : fold_ascii(pc);
        const std::size_t start = first[i];
        cur[start] = MatrixCell{IMPOSSIBLE_SCORE, IMPOSSIBLE_SCORE, 0, false, false};

        std::int32_t left_m = IMPOSSIBLE_SCORE;
        std::int32_t left_p = IMPOSSIBLE_SCORE;
        for (std::size_t j = start + 1; j <= m; ++j) {
            const char32_t c = choice[j - 1];
            const MatrixCell& diag = prev[j - 1];
            MatrixCell& cell = cur[j];
            const char32_t c_folded = case_sensitive ? c : fold_ascii(c);
            std::int32_t m_score = IMPOSSIBLE_SCORE;
            if (c_folded == pc_folded) {
                const std::int32_t gain = c == pc ? exact_reward : folded_reward;
                const std::int32_t pb = bonus[j];
                const std::int32_t run = std::max({run_bonus, pb, diag.carried_bonus});
                cell.carried_bonus = run;
                const std::int32_t from_run = add(diag.m_score, run);
                const std::int32_t from_gap = add(diag.p_score, pb);
                cell.m_via_skip = from_run < from_gap;
                m_score = add(std::max(from_run, from_gap), gain);
            } else {
                cell.carried_bonus = 0;
                cell.m_via_skip = true;
            }
            const std::int32_t open = add(left_m, open_cost);
            const std::int32_t extend = add(left_p, gap_extend);
            cell.p_via_skip = extend > open;
            left_p = std::max(open, extend);
            left_m = m_score;
            cell.m_score = m_score;
            cell.p_score = left_p;
        }
    }

    const MatrixCell* const last = cells + (n % 2) * cols;
    std::int32_t best = last[first[n - 1]].m_score;
    for (std::size_t j = first[n - 1] + 1; j <= m; ++j) {
        best = std::max(best, last[j].m_score);
    }
    if (debug_dump) {
        dump(choice, pattern, cells);
    }
    return best;
}

template <class Ch>
void VorloMatcherV2::dump(std::basic_string_view<Ch> choice, std::basic_string_view<Ch> pattern,
                          const MatrixCell* cells) const {
    // Only two matrix rows are held; the last pattern character's is row
    // pattern.size() % 2.
    const std::size_t cols = choice.size() + 1;
    std::printf("pattern of %zu, choice of %zu, last row %zu\n", pattern.size(), choice.size(),
                pattern.size() % 2);
    for (std::size_t r = 0; r < 2; ++r) {
        std::printf("row %zu:", r);
        for (std::size_t j = 0; j < cols; ++j) {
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
