// A window's text is scored where its class, the separator and its title lie,
// without joining them, once it is long. Not a single score may differ from
// the joined text's, on any road through the scorer: ASCII read in place,
// narrowed to bytes a piece at a time, code points a piece at a time, every
// cell, and the short texts that are joined after all.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/cancel.hpp"
#include "core/utf8_codec.hpp"
#include "fuzzy/matcher.hpp"
#include "support/readable.hpp"
#include "support/reference_score.hpp"
#include "support/score_texts.hpp"

namespace tessaly::fuzzy {
namespace {

using reference::decode;
using reference::random_pattern;
using reference::random_text;
using test::shown;

constexpr std::string_view SEPARATOR = ": ";

// The pattern is prepared anew on each call, so it follows the rule and settings the test has
// given the scorer by then.
std::optional<std::int64_t> scored_in_parts(const VorloMatcherV2& scorer, std::string_view class_,
                                            std::string_view title, std::string_view pattern,
                                            const CancelSignal* cancel = nullptr) {
    const std::string_view parts[] = {class_, SEPARATOR, title};
    return scorer.fuzzy_match(parts, scorer.prepare(pattern), cancel);
}

// The expected score comes from the same scorer and the same bytes, so a difference can only come
// from the text lying in parts.
std::optional<std::int64_t> scored_joined(const VorloMatcherV2& scorer, std::string_view class_,
                                          std::string_view title, std::string_view pattern) {
    const std::string joined = std::string(class_) + std::string(SEPARATOR) + std::string(title);
    return scorer.fuzzy_match(joined, scorer.prepare(pattern));
}

std::string ascii_only(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
        }
    }
    return out;
}

// 130 distinct characters are more than the 128 byte values above ASCII, so a pattern holding them
// all cannot be narrowed to bytes.
std::string many_distinct_wide() {
    std::string text;
    for (char32_t c = 0x100; c < 0x100 + 130; ++c) {
        append_utf8(text, c);
    }
    return text;
}

// title_pieces is the least length, to which the test adds up to 599 pieces; pairs is the number
// of windows for each case rule.
struct Generated {
    const char* name;
    std::size_t title_pieces;  // of random_text, about two bytes each
    bool ascii;
    bool many_wide;
    ScoreSettings settings;
    int pairs;
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the raw
// bytes.
void PrintTo(const Generated& g, std::ostream* os) {
    *os << g.name;
}

class GeneratedWindows : public testing::TestWithParam<Generated> {};

TEST_P(GeneratedWindows, ScoreAsTheJoinedText) {
    const Generated& shape = GetParam();
    // A fixed seed repeats the same windows on every run. The generator runs on across the rules,
    // so each rule gets windows of its own.
    std::mt19937 random(20261221);
    for (const CaseRule rule : {CaseRule::Smart, CaseRule::Sensitive, CaseRule::Insensitive}) {
        VorloMatcherV2 scorer;
        scorer.case_rule = rule;
        scorer.settings = shape.settings;
        int matched = 0;
        for (int k = 0; k < shape.pairs; ++k) {
            std::string class_ = random_text(random, random() % 12);
            std::string title = random_text(random, shape.title_pieces + random() % 600);
            if (shape.ascii) {
                class_ = ascii_only(class_);
                title = ascii_only(title);
            }
            if (shape.many_wide) {
                title += many_distinct_wide();
            }
            // Patterns are drawn from the window's own characters, so that some match. With
            // many_wide, the pattern ends in the same run of characters that was just added to the
            // title.
            const std::string pattern =
                shape.many_wide
                    ? random_pattern(random, decode(class_ + ": ")) + many_distinct_wide()
                    : random_pattern(random, decode(class_ + ": " + title), 12);
            const auto joined = scored_joined(scorer, class_, title, pattern);
            ASSERT_EQ(scored_in_parts(scorer, class_, title, pattern), joined)
                << shown(pattern) << " in " << shown(class_) << " and a title of " << title.size()
                << " bytes, rule " << static_cast<int>(rule);
            matched += joined.has_value();
        }
        // Two missing scores compare equal, so without a match the comparisons above would prove
        // little.
        EXPECT_GT(matched, 0) << "no window of this shape matched";
    }
}

// The second and third values score the gaps; being positive, they make a gap gain, which sends
// the scorer to every cell.
constexpr ScoreSettings GAINING_GAPS{16, 2, 1, 2, 8, 7, 6, 4, -2};

// At about two bytes a piece, 2,100 pieces make some 4,200 bytes, more than the 4,096 past which a
// choice is decoded in pieces. The names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GeneratedWindows,
    testing::Values(Generated{"short_texts_joined", 1, false, false, {}, 200},
                    Generated{"ascii_in_place", 5000, true, false, {}, 20},
                    Generated{"narrowed_in_pieces", 2100, false, false, {}, 20},
                    Generated{"code_points_in_pieces", 2100, false, true, {}, 10},
                    Generated{"every_cell", 2100, false, false, GAINING_GAPS, 10}),
    [](const testing::TestParamInfo<Generated>& info) { return std::string(info.param.name); });

// Holds strings, not views, because the cases below are built from temporaries.
struct Edge {
    const char* name;
    std::string class_;
    std::string title;
    std::string pattern;
};

void PrintTo(const Edge& e, std::ostream* os) {
    *os << e.name;
}

// The filler is ten bytes, so the tail starts at exactly byte 10,000 and a match on it lies far
// from the class.
std::string long_ascii(std::string_view tail = "") {
    std::string text;
    while (text.size() < 10000) {
        text += "tab lorem ";
    }
    return text + std::string(tail);
}

std::string long_wide(std::string_view tail = "") {
    std::string text;
    while (text.size() < 10000) {
        text += "\u00E9t\u00E9 ";
    }
    return text + std::string(tail);
}

class EdgeWindows : public testing::TestWithParam<Edge> {};

TEST_P(EdgeWindows, ScoreAsTheJoinedText) {
    const Edge& e = GetParam();
    const VorloMatcherV2 scorer;
    EXPECT_EQ(scored_in_parts(scorer, e.class_, e.title, e.pattern),
              scored_joined(scorer, e.class_, e.title, e.pattern))
        << shown(e.pattern);
}

// The cases put the joins under strain: "x: t" takes characters from all three parts, and the
// broken sequences lie right against the separator, where decoding each part must give the same
// characters as decoding the joined text.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeWindows,
    testing::Values(
        Edge{"empty_class", "", long_ascii("fox"), "fox"},
        Edge{"empty_title", long_ascii(), "", "tab"},
        Edge{"pattern_across_the_separator", "firefox", long_ascii(), "x: t"},
        Edge{"pattern_from_class_into_title", "firefox", long_wide("fox"), "fi\u00E9fox"},
        Edge{"no_match", "firefox", long_ascii(), "zebra"},
        Edge{"only_the_separator_matches", "a", long_ascii(), ": "},
        Edge{"pattern_longer_than_the_class", "ab", long_ascii(), "ab: tab lorem tab"},
        Edge{"capital_at_the_start_of_the_title", "Foot", "Tab" + long_ascii(), "FT"},
        Edge{"broken_sequence_ending_the_class", "foot\xE2\x80", long_wide(), "t: \u00E9"},
        Edge{"continuation_bytes_opening_the_title", "foot", "\x80\x80" + long_wide("fox"),
             "t: fox"}),
    [](const testing::TestParamInfo<Edge>& info) { return std::string(info.param.name); });

TEST(WindowParts, ARaisedCancelSignalEndsALongTitleWithNoScore) {
    const VorloMatcherV2 scorer;
    std::string title;
    while (title.size() < (std::size_t{4} << 20)) {
        title += "lorem ipsum \u00E9t\u00E9 ";
    }
    CancelSignal quiet;
    // Shows that this window does score, so the missing score below can only come from the raised
    // signal.
    EXPECT_TRUE(scored_in_parts(scorer, "firefox", title, "fox", &quiet).has_value());
    CancelSignal raised;
    raised.raise();
    EXPECT_EQ(scored_in_parts(scorer, "firefox", title, "fox", &raised), std::nullopt);
}

}  // namespace
}  // namespace tessaly::fuzzy
