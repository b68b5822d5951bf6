/*
 * Checks how the scorer sorts characters into classes, gives them word roles and compares them
 * across case, using tables of cases and exhaustive loops over low code points. CharType::of
 * classes a single character, and word_role weighs the previous character before the character
 * itself. resolve_case turns a case rule and a text into a yes or no on case sensitivity, the same
 * kind of flag that chars_match and FoldedChar::of take.
 */
#include "fuzzy/char_class.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaly::fuzzy {
namespace {

TEST(CharType, ClassifiesEveryAsciiCodePointIntoItsSet) {
    // The two sets share no character and together hold the space and all ASCII punctuation. What
    // no branch below claims stays Plain: lower-case letters, U+007F and the control characters
    // other than NUL.
    const std::u32string boundary = U" ()/[\\]{|}";
    const std::u32string punct = U"!\"#$%&'*+,-.:;<=>?@^_`~";
    for (char32_t c = 0; c < 128; ++c) {
        CharType::Value expected = CharType::Plain;
        if (c == 0) {
            expected = CharType::Nul;
        } else if (boundary.find(c) != std::u32string::npos) {
            expected = CharType::Boundary;
        } else if (punct.find(c) != std::u32string::npos) {
            expected = CharType::Punct;
        } else if (c >= U'0' && c <= U'9') {
            expected = CharType::Digit;
        } else if (c >= U'A' && c <= U'Z') {
            expected = CharType::Upper;
        }
        EXPECT_EQ(CharType::of(c), expected) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

TEST(CharType, NamedCodePoints) {
    struct Case {
        char32_t c;
        CharType::Value expected;
    };
    // Tab and newline are Plain, not Boundary, and so is everything here above ASCII, even the
    // capital U+00C4 and the full-width digit U+FF10.
    const Case cases[] = {
        {U'\\', CharType::Boundary}, {U'|', CharType::Boundary},  {U'@', CharType::Punct},
        {U'`', CharType::Punct},     {U'\t', CharType::Plain},    {U'\n', CharType::Plain},
        {0x7F, CharType::Plain},     {0, CharType::Nul},          {0xC4, CharType::Plain},
        {0xE9, CharType::Plain},     {0x10FFFF, CharType::Plain}, {0xFF10, CharType::Plain},
        {U'_', CharType::Punct},     {U'-', CharType::Punct},     {U':', CharType::Punct},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharType::of(c.c), c.expected) << "U+" << std::hex << static_cast<unsigned>(c.c);
    }
}

TEST(WordRole, FollowsThePreviousCharacterThenTheOwnClass) {
    struct Case {
        char32_t previous;
        char32_t c;
        WordRole expected;
    };
    // A previous of 0 means the text starts here. The previous character decides first: 'B' after
    // ':' is AfterPunct although it is a capital. Only after other characters does the own class
    // count, so 'B' after 'o' or '1' is a CamelHump, while 'O' after 'F' is Inner. A tab is Plain,
    // so a letter after it starts no word.
    const Case cases[] = {
        {0, U'f', WordRole::WordStart},     {0, U'F', WordRole::WordStart},
        {0, U' ', WordRole::WordStart},     {U' ', U'b', WordRole::WordStart},
        {U' ', U' ', WordRole::WordStart},  {U'/', U'B', WordRole::WordStart},
        {U'_', U'b', WordRole::AfterPunct}, {U':', U'B', WordRole::AfterPunct},
        {U'o', U'B', WordRole::CamelHump},  {U'1', U'Y', WordRole::CamelHump},
        {0xE9, U'B', WordRole::CamelHump},  {U'o', U'b', WordRole::Inner},
        {U'o', U' ', WordRole::Inner},      {U'F', U'O', WordRole::Inner},
        {U'O', U'O', WordRole::Inner},      {U'\t', U'b', WordRole::Inner},
        {U'o', U'1', WordRole::Inner},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(word_role(c.previous, c.c), c.expected)
            << static_cast<unsigned>(c.previous) << " then " << static_cast<unsigned>(c.c);
    }
}

TEST(ResolveCase, SmartLooksForAnAsciiCapital) {
    EXPECT_TRUE(resolve_case(CaseRule::Sensitive, "firefox"));
    EXPECT_FALSE(resolve_case(CaseRule::Insensitive, "FireFox"));
    EXPECT_FALSE(resolve_case(CaseRule::Smart, "firefox"));
    EXPECT_TRUE(resolve_case(CaseRule::Smart, "fireFox"));
    EXPECT_TRUE(resolve_case(CaseRule::Smart, "Z"));
    EXPECT_FALSE(resolve_case(CaseRule::Smart, "\u00C4pfel"));  // only a non-ASCII capital
    EXPECT_FALSE(resolve_case(CaseRule::Smart, "12 :-)"));
    EXPECT_FALSE(resolve_case(CaseRule::Smart, ""));
}

TEST(CharsMatch, OnlyAsciiLettersPairAcrossCase) {
    EXPECT_EQ(fold_ascii(U'A'), U'a');
    EXPECT_EQ(fold_ascii(U'Z'), U'z');
    // '@' and '[' are the neighbours of 'A' and 'Z', so a range one too wide at either end would
    // change them.
    EXPECT_EQ(fold_ascii(U'@'), U'@');
    EXPECT_EQ(fold_ascii(U'['), U'[');
    EXPECT_EQ(fold_ascii(0xC9), char32_t{0xC9});

    EXPECT_TRUE(chars_match(U'a', U'A', false));
    EXPECT_TRUE(chars_match(U'A', U'a', false));
    EXPECT_FALSE(chars_match(U'a', U'A', true));
    EXPECT_FALSE(chars_match(0xE9, 0xC9, false));
    EXPECT_FALSE(chars_match(0xE9, 0xC9, true));
    // Code points that differ only in bit 5 but are not letters stay apart.
    EXPECT_FALSE(chars_match(U'@', U'`', false));
    EXPECT_FALSE(chars_match(U'[', U'{', false));
    EXPECT_FALSE(chars_match(0xC1, 0xE1, false));
}

TEST(FoldedChar, AgreesWithCharsMatchOnEveryPairOfLowCodePoints) {
    for (const bool sensitive : {false, true}) {
        // 0x180 goes past ASCII and Latin-1, so pairs such as 0xC1 and 0xE1, 0x20 apart but not
        // ASCII letters, are covered too. The pattern's character p is folded once and then meets
        // each c; chars_match takes the choice's character first.
        for (char32_t p = 0; p < 0x180; ++p) {
            const FoldedChar want = FoldedChar::of(p, sensitive);
            for (char32_t c = 0; c < 0x180; ++c) {
                ASSERT_EQ(want.matches(c), chars_match(c, p, sensitive))
                    << static_cast<unsigned>(p) << " against " << static_cast<unsigned>(c)
                    << " sensitive " << sensitive;
            }
        }
    }
}

}  // namespace
}  // namespace tessaly::fuzzy
