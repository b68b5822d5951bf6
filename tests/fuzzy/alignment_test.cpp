// The best alignment's positions: against the rules' own matrix walked back
// through its flags (reference_score.hpp), and on texts where the best
// alignment is not the first one the prefilter finds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzzy/alignment.hpp"
#include "fuzzy/matcher.hpp"
#include "support/reference_score.hpp"
#include "support/score_texts.hpp"

namespace tessaly::fuzzy {
namespace {

using Positions = std::vector<std::size_t>;

struct PositionsCase {
    std::string choice;
    std::string pattern;
    Positions positions;
};

TEST(Alignment, PositionsOfTheBestAlignment) {
    const PositionsCase cases[] = {
        {"abc", "abc", {0, 1, 2}},
        {"foo bar", "fb", {0, 4}},
        {"fooBar", "fb", {0, 3}},
        {"xabc", "abc", {1, 2, 3}},
        // The first a (inner, 15) loses to the one after the '_' with its run
        // into the b (45).
        {"xa_ab", "ab", {3, 4}},
        // Equal scores: the rightmost end counts.
        {"xa xa", "a", {4}},
        {"Foo", "fo", {0, 1}},
        {"Foo", "Fo", {0, 1}},
        // Positions count characters, not bytes.
        {"caf\u00E9 cr\u00E8me", "\u00E8m", {7, 8}},
        {"kitty: nvim ~/src", "ty: n", {3, 4, 5, 6, 7}},
        {"firefox: Mozilla Firefox", "Ff", {17, 21}},
    };
    for (const PositionsCase& c : cases) {
        EXPECT_EQ(matched_positions(c.choice, c.pattern), c.positions)
            << '"' << c.pattern << "\" in \"" << c.choice << '"';
    }
}

TEST(Alignment, NoMatchAndNothingTyped) {
    EXPECT_EQ(matched_positions("foo", "Fo"), std::nullopt);
    EXPECT_EQ(matched_positions("foo", "of"), std::nullopt);
    EXPECT_EQ(matched_positions("", "a"), std::nullopt);
    EXPECT_EQ(matched_positions("foo", ""), Positions{});
    EXPECT_EQ(matched_positions("", ""), Positions{});
}

TEST(Alignment, TheRulesMatrixWalkedBackUnderEveryCaseRule) {
    std::mt19937 random(35);
    for (const CaseRule rule : {CaseRule::Smart, CaseRule::Sensitive, CaseRule::Insensitive}) {
        VorloMatcherV2 scorer;
        scorer.case_rule = rule;
        int aligned = 0;
        for (int round = 0; round < 4000; ++round) {
            const std::string choice = reference::random_text(random, random() % 40);
            const std::string pattern =
                reference::random_pattern(random, reference::decode(choice));
            const auto expected = reference::reference_alignment(choice, pattern, rule);
            const auto found = best_alignment(scorer, choice, scorer.prepare(pattern));
            ASSERT_EQ(found.has_value(), expected.has_value())
                << '"' << pattern << "\" in \"" << choice << '"';
            if (!found) {
                continue;
            }
            ASSERT_EQ(found->score, expected->score) << '"' << pattern << "\" in \"" << choice;
            ASSERT_EQ(found->score, scorer.fuzzy_match(choice, pattern));
            ASSERT_EQ(found->positions, expected->positions)
                << '"' << pattern << "\" in \"" << choice << "\" rule " << static_cast<int>(rule);
            aligned += !found->positions.empty();
        }
        EXPECT_GT(aligned, 1000);
    }
}

// Choices of up to 1 MiB are aligned; past that the score is still the
// scorer's, with nothing to mark. A gap
// so wide that the best end comes from unreachable cells marks nothing either.
TEST(Alignment, LongChoices) {
    const VorloMatcherV2 scorer;
    constexpr std::size_t MIB = std::size_t{1} << 20;
    const std::string longest(MIB - 2, 'x');
    const auto within = best_alignment(scorer, longest + "ab", scorer.prepare("ab"));
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(within->positions, (Positions{MIB - 2, MIB - 1}));

    const std::string past = longest + "xab";
    const auto beyond = best_alignment(scorer, past, scorer.prepare("ab"));
    ASSERT_TRUE(beyond.has_value());
    EXPECT_EQ(beyond->score, scorer.fuzzy_match(past, "ab"));
    EXPECT_TRUE(beyond->positions.empty());

    const std::string wide_gap = "a" + std::string(40000, 'x') + "b";
    const auto wide = best_alignment(scorer, wide_gap, scorer.prepare("ab"));
    const auto expected = reference::reference_alignment(wide_gap, "ab", CaseRule::Smart);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->score, expected->score);
    EXPECT_EQ(wide->positions, expected->positions);
}

}  // namespace
}  // namespace tessaly::fuzzy
