/*
 * Checks the two subsequence tests of the prefilter. cheap_matches works on code points and
 * returns the positions it took; byte_subsequence works on UTF-8 bytes and only says yes or no.
 * The table fixes the positions for chosen pairs, and the random rounds then take cheap_matches as
 * the reference for byte_subsequence, comparing just whether a match exists.
 */
#include "fuzzy/prefilter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/utf8_codec.hpp"
#include "support/readable.hpp"

namespace tessaly::fuzzy {
namespace {

using Positions = std::optional<std::vector<std::size_t>>;

// Positions count code points, not bytes. An empty vector is a match of the empty pattern; nullopt
// is no match.
struct PrefilterCase {
    std::u32string candidate;
    std::u32string pattern;
    bool sensitive;
    Positions expected;
};

TEST(CheapMatches, GreedyFirstPositions) {
    // Greedy shows in abcac: ac gives 0 and 2, the first c after the a, not the one at 4.
    const PrefilterCase cases[] = {
        {U"", U"", false, std::vector<std::size_t>{}},
        {U"abc", U"", true, std::vector<std::size_t>{}},
        {U"", U"a", false, std::nullopt},
        {U"ab", U"abc", false, std::nullopt},
        {U"abc", U"ba", false, std::nullopt},
        {U"abcac", U"ac", false, std::vector<std::size_t>{0, 2}},
        {U"FooBar", U"fb", false, std::vector<std::size_t>{0, 3}},
        {U"FooBar", U"Fb", true, std::nullopt},
        {U"FooBar", U"FB", true, std::vector<std::size_t>{0, 3}},
        {U"aaa", U"aaa", false, std::vector<std::size_t>{0, 1, 2}},
        {U"aaa", U"aaaa", false, std::nullopt},
        {U"\u00C9t\u00E9", U"\u00E9", false, std::vector<std::size_t>{2}},
        {U"\u00C9", U"\u00E9", false, std::nullopt},
        {U"x y", U" ", false, std::vector<std::size_t>{1}},
    };
    for (const PrefilterCase& c : cases) {
        EXPECT_EQ(cheap_matches(c.candidate, c.pattern, c.sensitive), c.expected)
            << "the pattern " << test::shown(c.pattern) << " against " << test::shown(c.candidate)
            << (c.sensitive ? ", case counting" : "");
    }
}

// The byte scan must say exactly what the code-point pass says, whatever the
// length (the scan works sixteen bytes at a time with an overlapping tail).
TEST(AsciiSubsequence, AgreesWithTheCodePointPass) {
    std::mt19937 random(7);
    const std::string alphabet = "abAB_ -xyz\xC3\xA9";  // ends with U+00E9 as two bytes
    for (int round = 0; round < 20000; ++round) {
        std::string candidate;
        const std::size_t length = random() % 48;
        while (candidate.size() < length) {
            // k runs from 0 to 10, and 10 adds both bytes of U+00E9 at once, so the candidate
            // stays valid UTF-8 and can end one byte over length.
            const std::size_t k = random() % (alphabet.size() - 1);
            candidate += k + 1 == alphabet.size() - 1 ? std::string("\xC3\xA9")
                                                      : std::string(1, alphabet[k]);
        }
        std::string pattern;
        const std::size_t pattern_length = random() % 5;
        for (std::size_t i = 0; i < pattern_length; ++i) {
            pattern += "abAB_ -x"[random() % 8];
        }
        const bool sensitive = random() % 2 == 0;
        std::u32string choice_points(candidate.size(), 0);
        choice_points.resize(decode_utf8(candidate, choice_points.data()));
        // Pattern letters are all ASCII here, so widening each byte gives its code point.
        const std::u32string pattern_points(pattern.begin(), pattern.end());
        ASSERT_EQ(byte_subsequence(candidate, pattern, sensitive),
                  cheap_matches(choice_points, pattern_points, sensitive).has_value())
            << '"' << pattern << "\" in \"" << candidate << "\" sensitive " << sensitive;
    }
}

}  // namespace
}  // namespace tessaly::fuzzy
