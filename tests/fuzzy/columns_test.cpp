// The scorer works the matrix out one column at a time and reads a long
// choice a piece at a time. None of that may change a single score: every
// score must be the row-by-row programme's (support/row_scorer.hpp), on the
// fuzz target's seeds and on generated texts of each shape that takes its own
// road through the scorer. What the scorer holds grows with the pattern only,
// and a raised cancel signal ends a long scoring with no score.

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/cancel.hpp"
#include "core/utf8.hpp"
#include "core/utf8_codec.hpp"
#include "fuzzy/choice_pieces.hpp"
#include "fuzzy/matcher.hpp"
#include "support/readable.hpp"
#include "support/reference_score.hpp"
#include "support/row_scorer.hpp"
#include "support/score_texts.hpp"

namespace tessaly::fuzzy {
namespace {

using reference::decode;
using reference::random_pattern;
using reference::random_text;
using reference::row_score;
using test::shown;

constexpr CaseRule RULES[] = {CaseRule::Smart, CaseRule::Sensitive, CaseRule::Insensitive};

// The fuzz target's reading of its input: a byte of options (the case rule is
// the first of them), then the choice and the pattern split at the first 0xFF,
// each made valid UTF-8 by dropping what is not.
std::string valid_part(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const std::size_t bad = first_invalid_utf8(bytes).value_or(bytes.size());
        out.append(bytes.substr(0, bad));
        if (bad >= bytes.size()) {
            break;
        }
        bytes.remove_prefix(bad + 1);
    }
    return out;
}

TEST(Columns, FuzzSeedsScoreAsTheRowsDid) {
    DIR* const dir = ::opendir(TESSALY_SCORER_CORPUS);
    ASSERT_NE(dir, nullptr) << TESSALY_SCORER_CORPUS;
    std::size_t seeds = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = std::string(TESSALY_SCORER_CORPUS) + "/" + entry->d_name;
        std::ifstream file(path, std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)), {});
        if (input.empty()) {
            continue;
        }
        ++seeds;
        const std::string_view rest = std::string_view(input).substr(1);
        const std::size_t split = rest.find('\xFF');
        const std::string choice =
            valid_part(split == std::string_view::npos ? rest : rest.substr(0, split));
        const std::string pattern =
            valid_part(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));
        VorloMatcherV2 scorer;
        scorer.case_rule = RULES[static_cast<unsigned char>(input[0]) % 3];
        const auto expected = row_score(choice, pattern, scorer.case_rule);
        ASSERT_EQ(scorer.fuzzy_match(choice, pattern), expected)
            << entry->d_name << ": " << shown(pattern) << " in " << shown(choice);
        ASSERT_EQ(scorer.fuzzy_match(choice, scorer.prepare(pattern)), expected)
            << entry->d_name << " prepared";
    }
    ::closedir(dir);
    EXPECT_GT(seeds, 100u);  // the corpus is there and was read
}

// A shape of generated pairs: how long the choice is, how the pattern is made,
// and the settings, which decide whether only matching cells are worked out
// or every cell.
struct Shape {
    const char* name;
    std::size_t shortest_choice;  // in pieces of random_text
    std::size_t longest_choice;
    std::size_t longest_pattern;
    bool many_wide;  // a pattern with more characters above ASCII than bytes tell apart
    ScoreSettings settings;
    int pairs;
};

void PrintTo(const Shape& shape, std::ostream* os) {
    *os << shape.name;
}

// Gaps that gain, and gaps whose costs leave 32 bits over a long choice: both
// send the scorer to every cell, with arithmetic that wraps.
constexpr ScoreSettings GAINING_GAPS{16, 2, 1, 2, 8, 7, 6, 4, -2};
constexpr ScoreSettings HUGE_GAPS{16, -3, -30000, 2, 8, 7, 6, 4, -2};

std::string wide_letters(std::mt19937& random, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        append_utf8(text, static_cast<char32_t>(0x100 + random() % 300));
    }
    return text;
}

class GeneratedPairs : public testing::TestWithParam<Shape> {};

TEST_P(GeneratedPairs, ScoreAsTheRowsDid) {
    const Shape& shape = GetParam();
    std::mt19937 random(20261221);
    for (const CaseRule rule : RULES) {
        VorloMatcherV2 scorer;
        scorer.case_rule = rule;
        scorer.settings = shape.settings;
        int scored = 0;
        for (int k = 0; k < shape.pairs; ++k) {
            const std::size_t length =
                shape.shortest_choice + random() % (shape.longest_choice - shape.shortest_choice + 1);
            std::string choice = random_text(random, length);
            std::string pattern;
            if (shape.many_wide) {
                choice += wide_letters(random, 400);
                const std::u32string points = decode(choice);
                // Characters of the choice in order, so the pattern often matches.
                std::u32string picked;
                for (std::size_t x = random() % 8; x < points.size(); x += 1 + random() % 3) {
                    picked += points[x];
                }
                for (const char32_t c : picked) {
                    append_utf8(pattern, c);
                }
                std::u32string wide;
                for (const char32_t c : picked) {
                    if (c >= 128 && wide.find(c) == std::u32string::npos) {
                        wide += c;
                    }
                }
                ASSERT_GT(wide.size(), NARROW_KEPT_MOST) << "a pattern that bytes can tell apart";
            } else {
                pattern = random_pattern(random, decode(choice), shape.longest_pattern);
            }
            const auto expected = row_score(choice, pattern, rule, shape.settings);
            ASSERT_EQ(scorer.fuzzy_match(choice, pattern), expected)
                << shown(pattern) << " in " << shown(choice) << " (" << choice.size()
                << " bytes), rule " << static_cast<int>(rule);
            ASSERT_EQ(scorer.fuzzy_match(choice, scorer.prepare(pattern)), expected)
                << "prepared " << shown(pattern) << " in " << shown(choice);
            scored += expected.has_value();
        }
        EXPECT_GT(scored, 0) << "no pair of this shape reached the matrix";
    }
}

// random_text's pieces average about two bytes, so 2,100 pieces and more
// pass the 4,096 bytes past which a choice is decoded a piece at a time.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GeneratedPairs,
    testing::Values(Shape{"window_titles", 1, 60, 5, false, {}, 400},
                    Shape{"past_one_machine_word", 40, 2000, 8, false, {}, 150},
                    Shape{"read_in_pieces", 2100, 9000, 8, false, {}, 40},
                    Shape{"long_patterns", 500, 4000, 400, false, {}, 40},
                    Shape{"long_patterns_in_pieces", 2100, 6000, 300, false, {}, 20},
                    Shape{"many_wide_characters", 10, 800, 0, true, {}, 30},
                    Shape{"many_wide_characters_in_pieces", 2100, 4000, 0, true, {}, 15},
                    Shape{"gaining_gaps", 1, 3000, 12, false, GAINING_GAPS, 60},
                    Shape{"gaining_gaps_in_pieces", 2100, 5000, 12, false, GAINING_GAPS, 15},
                    Shape{"gaps_past_32_bits", 40000, 45000, 20, false, HUGE_GAPS, 4}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// A gap so long that every real alignment scores below IMPOSSIBLE_SCORE, in
// each road: the unreachable cells' values then win and must still be the
// rows' values.
TEST(Columns, GapsPastTheImpossibleScore) {
    const std::string gap(40000, 'x');
    const std::string cases[][2] = {
        {"a" + gap + "b" + std::string(300, 'a') + "b", "ab"},
        {"a" + gap + "b" + std::string(300, 'a') + "b", "aab"},
        {"\u00E9a" + gap + "b", "ab"},
        {"\u00E9a" + gap + "\u00E9b", "a\u00E9"},
    };
    const VorloMatcherV2 scorer;
    for (const auto& [choice, pattern] : cases) {
        EXPECT_EQ(scorer.fuzzy_match(choice, pattern), row_score(choice, pattern, CaseRule::Smart))
            << shown(pattern) << " in a choice of " << choice.size() << " bytes";
    }
}

// Past 2^24 characters (a 16 MiB title) only the matching cells are still
// worked out, as long as no sum can leave 32 bits. A choice without capitals
// never earns the camel bonus, so a scorer whose camel bonus is too large for
// that bound, and so works out every cell, must give the same scores.
TEST(Columns, TitlesPastSixteenMebibytesScoreAsEveryCell) {
    std::string choice = "firefox: ";
    while (choice.size() < (std::size_t{1} << 24) + 1000) {
        choice += "lorem ipsum dolor sit amet - ";
    }
    choice += "fox";
    const VorloMatcherV2 matching_cells;
    VorloMatcherV2 every_cell;
    every_cell.settings.camel_bonus = 30000;
    for (const char* pattern : {"fox", "fi", "lid", "tfox"}) {
        const auto score = matching_cells.fuzzy_match(choice, pattern);
        ASSERT_TRUE(score.has_value()) << pattern;
        EXPECT_EQ(score, every_cell.fuzzy_match(choice, pattern)) << pattern;
    }
}

// Pieces end only where the whole text's decoding puts a character's end, so
// the pieces together are the whole text's characters, broken sequences
// included (the callers promise UTF-8, but the decoders must agree anyway).
struct PieceCase {
    const char* name;
    std::string text;
};

void PrintTo(const PieceCase& c, std::ostream* os) {
    *os << c.name;
}

class Pieces : public testing::TestWithParam<PieceCase> {};

TEST_P(Pieces, TogetherAreTheWholeTextsCharacters) {
    const std::string& text = GetParam().text;
    std::u32string whole(text.size(), 0);
    whole.resize(decode_utf8(text, whole.data()));
    std::u32string room(PIECE_CHARACTERS, 0);
    std::u32string joined;
    auto pieces = ChoicePieces<char32_t>::decoded(text, room.data());
    for (auto piece = pieces.next(); !piece.empty(); piece = pieces.next()) {
        EXPECT_LE(piece.size(), PIECE_CHARACTERS);
        joined += piece;
    }
    EXPECT_EQ(joined, whole);

    const std::u32string kept = U"\u00E9\u2014";
    std::string narrow_whole(text.size(), 0);
    narrow_whole.resize(decode_narrow(
        text, reinterpret_cast<unsigned char*>(narrow_whole.data()), kept));
    std::basic_string<unsigned char> narrow_room(PIECE_CHARACTERS, 0);
    std::string narrow_joined;
    auto narrow = ChoicePieces<unsigned char>::decoded(text, narrow_room.data(), kept);
    for (auto piece = narrow.next(); !piece.empty(); piece = narrow.next()) {
        narrow_joined.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
    EXPECT_EQ(narrow_joined, narrow_whole);
}

std::string ascii(std::size_t count) {
    return std::string(count, 'a');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Pieces,
    testing::Values(
        PieceCase{"ascii_exactly_one_piece", ascii(4096)},
        PieceCase{"ascii_one_past", ascii(4097)},
        PieceCase{"two_bytes_across_the_end", ascii(4095) + "\u00E9" + ascii(10)},
        PieceCase{"three_bytes_across_the_end", ascii(4094) + "\u2014" + ascii(10)},
        PieceCase{"four_bytes_across_the_end", ascii(4093) + "\U0001F600" + ascii(10)},
        PieceCase{"four_bytes_ending_at_the_end", ascii(4092) + "\U0001F600" + ascii(10)},
        PieceCase{"lead_with_a_long_run_of_continuations",
                  ascii(4094) + "\xF0" + std::string(10, '\x80') + "b"},
        PieceCase{"only_continuation_bytes", std::string(9000, '\x80')},
        PieceCase{"truncated_sequence_at_the_end", ascii(4095) + "\xE2\x80" + "z"},
        PieceCase{"all_wide", [] {
                      std::string t;
                      for (int i = 0; i < 5000; ++i) {
                          t += i % 3 ? "\u00E9" : "\u2014";
                      }
                      return t;
                  }()}),
    [](const testing::TestParamInfo<PieceCase>& info) { return std::string(info.param.name); });

// One road each: an ASCII choice read in place, a choice narrowed to bytes a
// piece at a time, a pattern too varied for bytes read as code points, and
// settings that make every cell count.
struct Road {
    const char* name;
    std::string (*choice)(std::size_t bytes);
    std::string pattern;
    ScoreSettings settings;
};

void PrintTo(const Road& road, std::ostream* os) {
    *os << road.name;
}

std::string many_distinct_wide() {
    std::string text;
    for (char32_t c = 0x100; c < 0x100 + 130; ++c) {
        append_utf8(text, c);
    }
    return text;
}

std::string ascii_title(std::size_t bytes) {
    std::string text = "firefox: ";
    while (text.size() + 3 < bytes) {
        text += "tab ";
    }
    return text + "fox";
}

std::string wide_title(std::size_t bytes) {
    std::string text = "firefox: ";
    while (text.size() + 3 < bytes) {
        text += "\u00E9t\u00E9 ";
    }
    return text + "fox";
}

std::string varied_title(std::size_t bytes) {
    std::string text = "firefox: ";
    while (text.size() + 300 < bytes) {
        text += "\u00E9t\u00E9 ";
    }
    return text + many_distinct_wide();
}

class Roads : public testing::TestWithParam<Road> {};

TEST_P(Roads, BuffersGrowWithThePatternNotTheChoice) {
    const Road& road = GetParam();
    VorloMatcherV2 scorer;
    scorer.settings = road.settings;
    const std::string small = road.choice(16 * 1024);
    const std::string large = road.choice(4 * 1024 * 1024);
    ASSERT_TRUE(scorer.fuzzy_match(small, road.pattern).has_value());
    const std::size_t after_small = scorer.buffer_bytes();
    ASSERT_TRUE(scorer.fuzzy_match(large, road.pattern).has_value());
    EXPECT_EQ(scorer.buffer_bytes(), after_small)
        << "a choice of 4 MiB grew the buffers that one of 16 KiB left at " << after_small
        << " bytes";
}

TEST_P(Roads, ARaisedCancelSignalEndsALongChoiceWithNoScore) {
    const Road& road = GetParam();
    VorloMatcherV2 scorer;
    scorer.settings = road.settings;
    const std::string choice = road.choice(4 * 1024 * 1024);
    const PreparedPattern pattern = scorer.prepare(road.pattern);
    CancelSignal quiet;
    EXPECT_TRUE(scorer.fuzzy_match(choice, pattern, &quiet).has_value());
    CancelSignal raised;
    raised.raise();
    EXPECT_EQ(scorer.fuzzy_match(choice, pattern, &raised), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    EachRoad, Roads,
    testing::Values(Road{"ascii_in_place", ascii_title, "ffox", {}},
                    Road{"narrowed_in_pieces", wide_title, "f\u00E9ox", {}},
                    Road{"code_points_in_pieces", varied_title, "f" + many_distinct_wide(), {}},
                    Road{"every_cell", ascii_title, "ffox", GAINING_GAPS}),
    [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::fuzzy
