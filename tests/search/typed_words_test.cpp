// The typed text scored whole or as words in any order, with the real scorer.

#include "search/typed_words.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fuzzy/matcher.hpp"

namespace tessaly::search {
namespace {

const fuzzy::VorloMatcherV2 SCORER;

std::optional<std::int64_t> alone(std::string_view text, std::string_view pattern) {
    return SCORER.fuzzy_match(text, pattern);
}

std::optional<std::int64_t> typed(std::string_view text, std::string_view pattern,
                                  bool words_any_order) {
    return TypedText(SCORER, pattern, words_any_order).score(text);
}

constexpr std::string_view KITTY = "kitty: nvim ~/src";

TEST(TypedWords, WordsInAnyOrderEachMatchAloneAndTheirScoresAdd) {
    ASSERT_FALSE(alone(KITTY, "nvim kitty"));
    const auto nvim = alone(KITTY, "nvim");
    const auto kitty = alone(KITTY, "kitty");
    ASSERT_TRUE(nvim && kitty);
    EXPECT_EQ(typed(KITTY, "nvim kitty", true), *nvim + *kitty);
    EXPECT_EQ(typed(KITTY, "kitty nvim", true), *nvim + *kitty);
    // Without the setting the text is one pattern, blank and all.
    EXPECT_EQ(typed(KITTY, "nvim kitty", false), std::nullopt);
    EXPECT_EQ(typed(KITTY, "kitty nvim", false), alone(KITTY, "kitty nvim"));
}

TEST(TypedWords, EveryWordMustMatch) {
    EXPECT_EQ(typed(KITTY, "nvim zzz", true), std::nullopt);
    EXPECT_EQ(typed(KITTY, "zzz kitty", true), std::nullopt);
}

TEST(TypedWords, BlanksOnlySeparate) {
    const auto both = typed(KITTY, "nvim kitty", true);
    ASSERT_TRUE(both);
    EXPECT_EQ(typed(KITTY, "  nvim   kitty ", true), both);
    EXPECT_EQ(typed(KITTY, "kitty ", true), alone(KITTY, "kitty"));
    // Nothing but blanks: no words, so every text matches, alike.
    EXPECT_EQ(typed(KITTY, "   ", true), 0);
    EXPECT_EQ(typed("", " ", true), 0);
}

TEST(TypedWords, OneWordIsScoredExactlyAsWithoutTheSetting) {
    for (std::string_view word : {"", "kitty", "nvim", "Kitty", "~/src", "zzz", "k:n"}) {
        EXPECT_EQ(typed(KITTY, word, true), alone(KITTY, word)) << word;
        EXPECT_EQ(typed(KITTY, word, false), alone(KITTY, word)) << word;
    }
}

// A capital letter makes only its own word exact.
TEST(TypedWords, EachWordHasItsOwnCaseRule) {
    EXPECT_TRUE(typed("Kitty: nvim", "nvim Kitty", true));
    EXPECT_TRUE(typed("Kitty: NVIM", "nvim Kitty", true));
    EXPECT_FALSE(typed("kitty: nvim", "nvim Kitty", true));
}

TEST(TypedWords, EmptyOnlyWhenNothingIsTyped) {
    EXPECT_TRUE(TypedText(SCORER, "", true).empty());
    EXPECT_FALSE(TypedText(SCORER, " ", true).empty());
    EXPECT_FALSE(TypedText(SCORER, "a", false).empty());
}

}  // namespace
}  // namespace tessaly::search
