#include "fuzzy/matcher.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/utf8_codec.hpp"
#include "fuzzy/prefilter.hpp"

namespace tessaly::fuzzy {
namespace {

using Score = std::optional<std::int64_t>;

struct ScoreCase {
    const char* choice;
    const char* pattern;
    Score expected;
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << '"' << c.pattern << "\" in \"" << c.choice << '"';
}

class DefaultScores : public testing::TestWithParam<ScoreCase> {};

TEST_P(DefaultScores, MatchTheRules) {
    const VorloMatcherV2 scorer;
    EXPECT_EQ(scorer.fuzzy_match(GetParam().choice, GetParam().pattern), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DefaultScores,
    testing::Values(
        // An empty pattern scores 0 against anything.
        ScoreCase{"", "", 0}, ScoreCase{"firefox", "", 0}, ScoreCase{"\u00E9", "", 0},
        // No score: empty choice, longer pattern, wrong order, missing letter.
        ScoreCase{"", "a", std::nullopt}, ScoreCase{"ab", "abc", std::nullopt},
        ScoreCase{"abc", "ba", std::nullopt}, ScoreCase{"kitty", "kx", std::nullopt},
        ScoreCase{"abc", "abc", 95}, ScoreCase{"foo bar", "fb", 49}, ScoreCase{"fooBar", "fb", 46},
        ScoreCase{"foo_bar", "fb", 48}, ScoreCase{"xabc", "abc", 55}, ScoreCase{"a", "a", 31},
        ScoreCase{"Foo", "fo", 61}, ScoreCase{"Foo", "Fo", 63},
        ScoreCase{"foo", "Fo", std::nullopt},
        // Non-ASCII letters match only themselves.
        ScoreCase{"\u00C9cole", "\u00E9", std::nullopt},
        ScoreCase{"caf\u00C9", "caf\u00E9", std::nullopt}, ScoreCase{"\u00E9", "\u00E9", 31},
        // A non-ASCII character counts as one choice character: the same
        // scores as with an ASCII stand-in in its place.
        ScoreCase{"\u00E9abc", "abc", 55}, ScoreCase{"\u2014abc", "abc", 55},
        ScoreCase{"foo \U0001F600bar", "fb", 40}, ScoreCase{"foo xbar", "fb", 40}));

TEST(CaseRules, DecideHowLettersCompare) {
    VorloMatcherV2 sensitive;
    sensitive.case_rule = CaseRule::Sensitive;
    EXPECT_EQ(sensitive.fuzzy_match("Foo", "fo"), std::nullopt);
    EXPECT_EQ(sensitive.fuzzy_match("foo", "fo"), Score{63});

    VorloMatcherV2 insensitive;
    insensitive.case_rule = CaseRule::Insensitive;
    // Capitals in the pattern no longer force exact comparison; each letter
    // matched in the other case costs the penalty.
    EXPECT_EQ(insensitive.fuzzy_match("foo", "Fo"), Score{61});
    EXPECT_EQ(insensitive.fuzzy_match("Foo", "FO"), Score{61});
    EXPECT_EQ(insensitive.fuzzy_match("\u00C9", "\u00E9"), std::nullopt);
}

TEST(Settings, ChangeTheScore) {
    VorloMatcherV2 scorer;
    scorer.settings.match_reward = 10;
    scorer.settings.case_penalty = -20;  // a reward below 0 counts as 0
    // a: -1 + 16 (doubled start bonus) + reward; o: + 16 carried + 10.
    EXPECT_EQ(scorer.fuzzy_match("Ao", "ao"), Score{41});
    EXPECT_EQ(scorer.fuzzy_match("ao", "ao"), Score{51});
}

TEST(FuzzyCore, GivesTheScoreAndNoPositions) {
    const VorloMatcherV2 scorer = VorloMatcherV2::make_default();
    const std::optional<ScoredMatch> hit = scorer.fuzzy("foo bar", "fb");
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->score, 49);
    EXPECT_TRUE(hit->positions.empty());
    EXPECT_FALSE(scorer.fuzzy("foo bar", "bf").has_value());
}

TEST(Buffers, DroppedBuffersHoldNoStorageAfterTheCall) {
    VorloMatcherV2 dropping;
    dropping.keep_buffers = false;
    const std::string long_pattern(300, 'x');
    const std::string choice = "\u00E9" + std::string(5000, 'x');
    EXPECT_TRUE(dropping.fuzzy_match(choice, long_pattern).has_value());
    EXPECT_EQ(dropping.buffer_bytes(), 0u);
    EXPECT_FALSE(dropping.fuzzy_match("abc", long_pattern).has_value());
    EXPECT_EQ(dropping.buffer_bytes(), 0u);
}

TEST(Buffers, DroppedBuffersGiveTheSameScores) {
    VorloMatcherV2 dropping;
    dropping.keep_buffers = false;
    const VorloMatcherV2 keeping;
    const char* const choices[] = {"foo bar", "a much longer choice: foo bar baz", "fb", "xfb"};
    for (const char* choice : choices) {
        EXPECT_EQ(dropping.fuzzy_match(choice, "fb"), keeping.fuzzy_match(choice, "fb"));
    }
}

TEST(DebugDump, PrintsTheMatrixColumns) {
    VorloMatcherV2 scorer;
    scorer.debug_dump = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(scorer.fuzzy_match("abc", "abc"), Score{95});
    const std::string printed = testing::internal::GetCapturedStdout();
    // Column 3 holds the three pattern characters' cells; the last one's
    // m_score is the score.
    const std::size_t last = printed.find("column 3:");
    ASSERT_NE(last, std::string::npos) << printed;
    EXPECT_NE(printed.find(" [95 ", last), std::string::npos) << printed;
}

// Past a non-zero cell limit (2 x (choice length + 1) cells), the greedy pass
// scores the tightest window ending at the last pattern character's first match.
struct LimitCase {
    const char* choice;
    const char* pattern;
    std::size_t cell_limit;
    Score expected;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << '"' << c.pattern << "\" in \"" << c.choice << "\" limit " << c.cell_limit;
}

class SimpleMatch : public testing::TestWithParam<LimitCase> {};

TEST_P(SimpleMatch, ScoresTheWindow) {
    VorloMatcherV2 scorer;
    scorer.cell_limit = GetParam().cell_limit;
    EXPECT_EQ(scorer.fuzzy_match(GetParam().choice, GetParam().pattern), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SimpleMatch,
    testing::Values(
        // One pattern character: its position bonus alone, no reward, no factor.
        LimitCase{"foo bar", "f", 1, 8}, LimitCase{"foo bar", "b", 1, 8},
        LimitCase{"foo bar", "o", 1, 0}, LimitCase{"foo_bar", "b", 1, 7},
        LimitCase{"fooBar", "B", 1, 6}, LimitCase{"abc", "abc", 1, 72},
        LimitCase{"foo bar", "fb", 1, 34},
        // After a gap a match adds its reward without the run bonus.
        LimitCase{"a_b", "ab", 1, 36},
        // The case penalty is kept.
        LimitCase{"Foo", "fo", 1, 46},
        // The window starts at the last a, which counts as a word start.
        LimitCase{"axxabc", "abc", 13, 72},
        // At the limit itself the matrix still scores.
        LimitCase{"axxabc", "abc", 14, 61}, LimitCase{"abc", "abc", 8, 95},
        LimitCase{"abc", "abc", 7, 72},
        // An empty pattern or no match never reaches the fast path.
        LimitCase{"abc", "", 1, 0}, LimitCase{"abc", "cb", 1, std::nullopt}));

TEST(SimpleMatch, PublicEntryAgreesWithTheLimitedScorer) {
    VorloMatcherV2 limited;
    limited.cell_limit = 1;
    const VorloMatcherV2 scorer;
    const char* const choices[] = {"org.mozilla.firefox: Mozilla Firefox", "kitty: ~/src", "xyz"};
    for (const char* choice : choices) {
        std::u32string c(std::string_view(choice).size(), 0);
        c.resize(decode_utf8(choice, c.data()));
        const std::u32string p = U"zf";
        const auto first = cheap_matches(c, p, false);
        if (!first) {
            EXPECT_EQ(limited.fuzzy_match(choice, "zf"), std::nullopt);
            continue;
        }
        EXPECT_EQ(Score{scorer.simple_match(c, p, *first, false)},
                  limited.fuzzy_match(choice, "zf"));
    }
}

}  // namespace
}  // namespace tessaly::fuzzy
