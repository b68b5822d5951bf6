// The scorer against a plain transcription of the scoring rules
// (reference_score.hpp). The scorer keeps one column, works out only the
// cells where characters match and scores most texts as bytes; none of that
// may change a single score.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/utf8_codec.hpp"
#include "fuzzy/matcher.hpp"
#include "support/reference_score.hpp"
#include "support/score_texts.hpp"

namespace tessaly::fuzzy {
namespace {

using reference::decode;
using reference::reference_score;
using reference::random_pattern;
using reference::random_text;

TEST(Reference, RandomWindowTextsUnderEveryCaseRule) {
    std::mt19937 random(424242);
    for (const CaseRule rule : {CaseRule::Smart, CaseRule::Sensitive, CaseRule::Insensitive}) {
        VorloMatcherV2 scorer;
        scorer.case_rule = rule;
        int scored = 0;
        for (int round = 0; round < 6000; ++round) {
            const std::string choice = random_text(random, random() % 40);
            const std::string pattern = random_pattern(random, decode(choice));
            const auto expected = reference_score(choice, pattern, rule);
            ASSERT_EQ(scorer.fuzzy_match(choice, pattern), expected)
                << '"' << pattern << "\" in \"" << choice << "\" rule " << static_cast<int>(rule);
            ASSERT_EQ(scorer.fuzzy_match(choice, scorer.prepare(pattern)), expected)
                << "prepared \"" << pattern << "\" in \"" << choice << "\" rule "
                << static_cast<int>(rule);
            scored += expected.has_value();
        }
        EXPECT_GT(scored, 1000);  // the pairs exercise the matrix, not only the prefilter
    }
}

// Long texts, ASCII and not, and a gap so long that every real alignment
// scores below IMPOSSIBLE_SCORE: the values from unreachable cells then win,
// and must still be exactly the rules' values.
TEST(Reference, LongChoices) {
    std::mt19937 random(99);
    const VorloMatcherV2 scorer;
    std::vector<std::pair<std::string, std::string>> cases;
    for (int k = 0; k < 20; ++k) {
        const std::string choice = random_text(random, 500 + random() % 1500);
        cases.emplace_back(choice, random_pattern(random, decode(choice)));
    }
    const std::string wide_gap = "a" + std::string(40000, 'x') + "b" + std::string(300, 'a') + "b";
    cases.emplace_back(wide_gap, "ab");
    cases.emplace_back(wide_gap, "aab");
    cases.emplace_back("\u00E9" + wide_gap, "ab");
    for (const auto& [choice, pattern] : cases) {
        ASSERT_EQ(scorer.fuzzy_match(choice, pattern),
                  reference_score(choice, pattern, CaseRule::Smart))
            << '"' << pattern << "\" in a choice of " << choice.size() << " bytes";
    }
}

// Patterns above ASCII are scored as bytes with a byte for each of their own
// characters; one with more distinct characters than that is scored as code
// points. Texts whose bytes line up with a pattern's bytes but whose
// characters do not (U+00C3 U+00A9 against U+00E9, whose bytes are C3 A9)
// must still get no score.
TEST(Reference, PatternsAboveAscii) {
    std::string many;    // 130 distinct characters from U+0100 up
    std::string spread;  // the same, with other text between them
    for (char32_t c = 0x100; c < 0x100 + 130; ++c) {
        append_utf8(many, c);
        append_utf8(spread, c);
        spread += c % 3 == 0 ? " x" : "\u00E9";
    }
    struct Case {
        std::string choice;
        std::string pattern;
    };
    const Case cases[] = {
        {"\u00C3\u00A9t\u00E9", "\u00E9t"},
        {"\u00C3\u00A9", "\u00E9"},
        {"caf\u00E9 cr\u00E8me \u2014 Mozilla Firefox", "\u00E9\u2014mf"},
        {"foo \u2022 bar", "\u2022b"},
        {"\U0001F600 smile \U0001F600", "\U0001F600s\U0001F600"},
        {spread, many},
        {many, many},
        {spread + "\u00C9", many + "\u00C9"},
        {"Ab\u00C9cole", "A\u00C9"},
    };
    const VorloMatcherV2 scorer;
    for (const Case& c : cases) {
        const auto expected = reference_score(c.choice, c.pattern, CaseRule::Smart);
        EXPECT_EQ(scorer.fuzzy_match(c.choice, c.pattern), expected)
            << '"' << c.pattern << "\" in \"" << c.choice << '"';
        EXPECT_EQ(scorer.fuzzy_match(c.choice, scorer.prepare(c.pattern)), expected)
            << "prepared \"" << c.pattern << "\" in \"" << c.choice << '"';
    }
    EXPECT_EQ(scorer.fuzzy_match("\u00C3\u00A9", "\u00E9"), std::nullopt);
    EXPECT_TRUE(scorer.fuzzy_match(spread, many).has_value());
}

}  // namespace
}  // namespace tessaly::fuzzy
