// The scorer against a plain transcription of the scoring rules
// (reference_score.hpp). The scorer keeps two rows, bounds each row by
// the pattern's last possible positions and scores ASCII texts as bytes; none
// of that may change a single score.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzzy/matcher.hpp"
#include "support/reference_score.hpp"

namespace tessaly::fuzzy {
namespace {

using reference::decode;
using reference::reference_score;

// Window-like texts: both cases, separators, punctuation, digits, and
// characters of two, three and four bytes.
std::string random_text(std::mt19937& random, std::size_t length) {
    static const std::vector<std::string> pieces = {
        "a",  "b",      "c",      "f",      "o",          "x", "A",  "B",   "F",
        "O",  " ",      "_",      "-",      ":",          "/", ".",  "1",   "7",
        "\t", "\u00E9", "\u00C9", "\u2014", "\U0001F600", "(", "ab", "foo", "Bar"};
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += pieces[random() % pieces.size()];
    }
    return text;
}

// The pattern is mostly picked from the choice, so that many pairs match.
std::string random_pattern(std::mt19937& random, const std::u32string& choice) {
    std::u32string pattern;
    const std::size_t length = 1 + random() % 5;
    for (std::size_t i = 0; i < length; ++i) {
        if (!choice.empty() && random() % 4 != 0) {
            char32_t c = choice[random() % choice.size()];
            if (c < 128 && random() % 3 == 0) {
                c = fold_ascii(c);
            }
            pattern += c;
        } else {
            pattern += U"abfoxAB_ \u00E9"[random() % 10];
        }
    }
    std::string text;
    for (const char32_t c : pattern) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += "\u00E9";  // the pattern alphabet has no wider character
        }
    }
    return text;
}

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

}  // namespace
}  // namespace tessaly::fuzzy
