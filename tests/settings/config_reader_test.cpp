// Every rule of the settings file, as one table of file contents and what each
// gives: the `prefix` read, or a failure (which init turns into the default).

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/config_reader.hpp"
#include "settings/values.hpp"

namespace tessaly::settings {
namespace {

// Feeds parse_config one file text at a time and checks that it yields the expected prefix or
// fails with the expected error. The group functions build their texts through gives and refused,
// and all_cases joins the groups into the list that the parameterized test runs over. A case with
// a prefix must be read and a case without one must fail, so the error counts only for the second
// kind. The case name becomes part of the test's name, so it must be unique across all groups and
// hold nothing but letters, digits and underscores.
struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> prefix;  // nothing: the file is refused
    ParseError error = ParseError::Malformed;
};

// GoogleTest finds this overload by the argument's type and uses it when it prints a parameter. It
// keeps the text out of the output, which matters for cases whose text runs to megabytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Leaves error at its default, which the test does not look at when a prefix is expected.
Case gives(std::string name, std::string text, std::string prefix) {
    return {std::move(name), std::move(text), std::move(prefix)};
}
// The empty optional is what marks the case as a refusal. Malformed is assumed unless the case
// names another error, so the UTF-8 and depth cases have to pass theirs.
Case refused(std::string name, std::string text, ParseError error = ParseError::Malformed) {
    return {std::move(name), std::move(text), std::nullopt, error};
}

// Zero times gives an empty string, which the mixed nesting case can rely on. A negative count is
// not allowed: the multiplication is unsigned, so it would ask reserve for an enormous size.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out.append(piece);
    return out;
}

// A record whose second field holds `value`.
std::string with_value(std::string_view value) {
    // The prefix comes first and is complete, so the outcome hangs on `value` alone: a well-formed
    // one gives "p", a malformed one refuses the file although the field itself is ignored.
    return "Config(prefix: \"p\", other: " + std::string(value) + ")";
}

// Lists nested so that the whole file uses `levels` levels, the record being one.
std::string nested_lists(int levels) {
    // For 3 levels the text is `other: [[1]]`, two lists inside the record. `levels` must be at
    // least 1, since one less is the repeat count.
    return with_value(repeat("[", levels - 1) + "1" + repeat("]", levels - 1));
}

// The shape of the record itself. Its name may be left out, but if present it must be exactly
// Config. One trailing comma is accepted, a leading, doubled or lone one is not. An ignored field
// may appear twice, while a second prefix refuses the file. The byte order mark is valid UTF-8, so
// it fails as Malformed and not as InvalidUtf8.
std::vector<Case> record_cases() {
    return {
        gives("Named", R"(Config(prefix: "win"))", "win"),
        gives("Unnamed", R"((prefix: "win"))", "win"),
        gives("TrailingComma", R"(Config(prefix: "win",))", "win"),
        gives("WhitespaceBetweenEveryToken", " \t\r\n Config \n (\t prefix \r: \n\"win\" \n , ) \n",
              "win"),
        gives("EmptyPrefix", R"((prefix: ""))", ""),
        gives("NonAsciiPrefix", "(prefix: \"\xE2\x86\x92 caf\xC3\xA9 \xF0\x9F\x98\x80\")",
              "\xE2\x86\x92 caf\xC3\xA9 \xF0\x9F\x98\x80"),
        gives("LineBreakInsideString", "(prefix: \"a\nb\")", "a\nb"),
        gives("OtherFieldBeforePrefix", R"((size: [1, 2, 3], prefix: "win"))", "win"),
        gives("FieldNamesWithUnderscoresAndDigits", R"((_x1: 1, a_2: 2, prefix: "p"))", "p"),
        gives("DuplicateIgnoredField", R"((a: 1, a: 2, prefix: "p"))", "p"),
        refused("OtherName", R"(Settings(prefix: "win"))"),
        refused("NameInLowerCase", R"(config(prefix: "win"))"),
        refused("NameWithoutBody", "Config"),
        refused("NoFields", "Config()"),
        refused("NoFieldsUnnamed", "()"),
        refused("EmptyFile", ""),
        refused("OnlyWhitespaceAndComments", " // nothing\n /* here */ "),
        refused("MissingOpeningParenthesis", R"(Config prefix: "win"))"),
        refused("MissingClosingParenthesis", R"(Config(prefix: "win")"),
        refused("PrefixMissing", "Config(other: 1)"),
        refused("PrefixTwice", R"((prefix: "a", prefix: "b"))"),
        refused("MissingCommaBetweenFields", R"((prefix: "a" other: 1))"),
        refused("DoubleComma", R"((prefix: "a",, other: 1))"),
        refused("LeadingComma", R"((, prefix: "a"))"),
        refused("LoneComma", "(,)"),
        refused("MissingColon", R"((prefix "a"))"),
        refused("FieldNameStartsWithDigit", R"((1x: 1, prefix: "a"))"),
        refused("TupleRecord", R"(("a"))"),
        refused("RecordAsList", R"([prefix: "a"])"),
        refused("PrefixInteger", "(prefix: 1)"),
        refused("PrefixChar", "(prefix: 'a')"),
        refused("PrefixBool", "(prefix: true)"),
        refused("PrefixSome", R"((prefix: Some("a")))"),
        refused("PrefixList", R"((prefix: ["a"]))"),
        refused("PrefixIdentifier", "(prefix: win)"),
        refused("PrefixMissingValue", "(prefix: )"),
        refused("ByteOrderMark", "\xEF\xBB\xBF(prefix: \"a\")"),
    };
}

// After the closing parenthesis only whitespace and complete comments may follow. Anything else
// refuses the file, even though a good prefix has already been seen by then.
std::vector<Case> trailing_cases() {
    return {
        gives("TrailingComments", "(prefix: \"a\") // done\n /* really */ \n", "a"),
        refused("TrailingWord", R"((prefix: "a") x)"),
        refused("TrailingSemicolon", R"((prefix: "a");)"),
        refused("SecondRecord", R"((prefix: "a")(prefix: "b"))"),
        refused("TrailingCloser", R"((prefix: "a")))"),
        refused("TrailingUnclosedComment", R"((prefix: "a") /* open)"),
    };
}

std::vector<Case> comment_cases() {
    return {
        gives("CommentsBetweenEveryToken",
              "// head\nConfig/**/(// c\nprefix/*x*/:/* y */\"a\"/**/,/**/)// no final newline",
              "a"),
        gives("NestedBlockCommentBeforeRecord",
              R"(/* outer /* inner */ still outer */ (prefix: "a"))", "a"),
        refused("InnerClosedOuterOpen", R"(/* outer /* inner */ (prefix: "a"))"),
        refused("SlashStarSlashDoesNotClose", R"(/*/ (prefix: "a") */)"),
        refused("LineCommentHidesRecord", R"(// (prefix: "a"))"),
        refused("StraySlash", R"(/ (prefix: "a"))"),
        refused("StrayCommentCloser", R"(*/ (prefix: "a"))"),
        gives("CommentMarkersInsideString", R"((prefix: "/* not */ // either"))",
              "/* not */ // either"),
        gives("HundredThousandNestedComments",
              repeat("/*", 100000) + repeat("*/", 100000) + R"((prefix: "deep"))", "deep"),
        refused("HundredThousandNestedOneUnclosed",
                repeat("/*", 100000) + repeat("*/", 99999) + R"((prefix: "deep"))"),
    };
}

// Attributes stand before the record, and there may be several of them. Each has to be an `enable`
// with at least one known extension, spelled in the exact case; one unknown name beside a known
// one refuses the file. Whitespace and comments may separate the tokens.
std::vector<Case> attribute_cases() {
    return {
        gives("OneExtension", R"(#![enable(implicit_some)] (prefix: "a"))", "a"),
        gives(
            "AllExtensionsTrailingComma",
            R"(#![enable(unwrap_newtypes, implicit_some, unwrap_variant_newtypes,)] Config(prefix: "a"))",
            "a"),
        gives("TwoAttributes",
              "#![enable(implicit_some)]\n#![enable(unwrap_newtypes)]\n(prefix: \"a\")", "a"),
        gives("AttributeTokensApart",
              "# /*a*/ ! \n [ enable // b\n ( implicit_some , ) ] (prefix: \"a\")", "a"),
        refused("UnknownExtension", R"(#![enable(unwrap_everything)] (prefix: "a"))"),
        refused("ExtensionWrongCase", R"(#![enable(Implicit_some)] (prefix: "a"))"),
        refused("KnownThenUnknown", R"(#![enable(implicit_some, other)] (prefix: "a"))"),
        refused("NoExtensionNames", R"(#![enable()] (prefix: "a"))"),
        refused("OnlyComma", R"(#![enable(,)] (prefix: "a"))"),
        refused("OtherAttribute", R"(#![disable(implicit_some)] (prefix: "a"))"),
        refused("OuterAttribute", R"(#[enable(implicit_some)] (prefix: "a"))"),
        refused("AttributeUnclosed", R"(#![enable(implicit_some) (prefix: "a"))"),
        refused("AttributeAfterRecord", R"((prefix: "a") #![enable(implicit_some)])"),
        refused("AttributeAfterName", R"(Config #![enable(implicit_some)] (prefix: "a"))"),
    };
}

std::vector<Case> string_cases() {
    return {
        gives("EveryEscape",
              R"((prefix: "\" \' \\ \0 \n \r \t \x41 \x7F \u{e9} \u{1F600} \u{10FFFF}"))",
              std::string("\" ' \\ ") + '\0' +
                  " \n \r \t A \x7F \xC3\xA9 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"),
        gives("UnicodeEscapeSixDigits", R"((prefix: "\u{00004A}"))", "J"),
        refused("UnknownEscape", R"((prefix: "\a"))"),
        refused("EscapedSlash", R"((prefix: "\/"))"),
        refused("EscapedLineBreak", "(prefix: \"a\\\nb\")"),
        refused("ByteEscapeAboveAscii", R"((prefix: "\x80"))"),
        refused("ByteEscapeFF", R"((prefix: "\xFF"))"),
        refused("ByteEscapeOneDigit", R"((prefix: "\x4"))"),
        refused("ByteEscapeNotHex", R"((prefix: "\xG1"))"),
        refused("UnicodeEscapeEmpty", R"((prefix: "\u{}"))"),
        refused("UnicodeEscapeSevenDigits", R"((prefix: "\u{0000041}"))"),
        refused("UnicodeEscapeSurrogate", R"((prefix: "\u{D800}"))"),
        refused("UnicodeEscapePastMax", R"((prefix: "\u{110000}"))"),
        refused("UnicodeEscapeNoBraces", R"((prefix: "\u1234"))"),
        refused("UnicodeEscapeUnclosed", R"((prefix: "\u{12"))"),
        refused("BackslashAtEnd", "(prefix: \"\\"),
        refused("UnclosedString", R"((prefix: "abc))"),
        gives("RawNoMarks", R"((prefix: r"a\n"))", "a\\n"),
        gives("RawOneMarkHoldsQuotes", R"((prefix: r#"say "hi" "#))", "say \"hi\" "),
        gives("RawTwoMarksHoldsQuoteMark", R"((prefix: r##"a"#b"##))", "a\"#b"),
        gives("RawEmpty", R"((prefix: r""))", ""),
        refused("RawUnclosed", R"((prefix: r#"a"))"),
        refused("RawTooManyClosingMarks", R"((prefix: r#"a"##))"),
        refused("RawNoMarksEndsAtFirstQuote", R"((prefix: r"a"b"))"),
        refused("RawSpaceAfterR", R"((prefix: r "a"))"),
        refused("RawMarksWithoutQuote", R"((prefix: r#a#))"),
    };
}

// These values sit in a field the reader does not use. They show that it still checks the syntax
// of what it skips, and by the same grammar for nested values.
std::vector<Case> value_cases() {
    std::vector<Case> cases;
    // Underscores may follow a digit, even at the end as in `1_`, but may not come directly after
    // a base prefix, as the bad value `0x_1` shows. Words such as `infinity` and `Nonee` pass as
    // plain identifiers, although `-infinity` is refused because a sign must lead into a number,
    // inf or NaN.
    const std::vector<std::pair<std::string, std::string>> good = {
        {"Zero", "0"},
        {"SignedIntegers", "[-12, +7, 007]"},
        {"Underscores", "[1_000_000, 1_]"},
        {"Hex", "[0xFF_ff, -0x1, 0x0]"},
        {"Octal", "0o777"},
        {"Binary", "0b1010_1010"},
        {"Floats", "[1.5, -0.25e-3, 1e10, 1E+5, 1., .5, -.5, 6.0_2e2_3, 1e_5]"},
        {"InfAndNaN", "[inf, -inf, +inf, NaN, -NaN]"},
        {"Strings", R"(["x", r#"a"b"#, ""])"},
        {"Chars",
         "['a', '\xC3\xA9', '\xF0\x9F\x98\x80', '\\'', '\"', '\\n', '\\u{1F600}', '\\x7F']"},
        {"Bools", "[true, false]"},
        {"Lists", R"([[], [1], [1, 2,], [[1], ["a", 'b']]])"},
        {"Maps", R"([{}, {"a": 1, 2: [3],}, {(1, 2): {true: None}}])"},
        {"Tuples", R"([(1, "a"), (1,), ()])"},
        {"NamedRecords", "[Point(x: 1, y: 2,), Rgb(1, 2, 3), Unit, Empty(), Spaced (x: 1)]"},
        {"AnonymousRecord", R"((a: 1, b: "c"))"},
        {"Options", "[Some(1), None, Some(Some(())), Some ( [1] )]"},
        {"Deep", R"(Outer(inner: Inner(v: [Some(1), None], m: {"k": (1, 'x')})))"},
        {"CommentsInsideValues", "[1, /* two */ 2, // three\n 3 /* end */ ]"},
        {"IdentifierValues", "[_1, infinity, r, Nonee]"},
    };
    // The added prefix keeps names apart from those in other groups: without it, UnclosedString
    // among the bad values would clash with the string case of that name.
    for (const auto& [name, value] : good) {
        cases.push_back(gives("IgnoredGood" + name, with_value(value), "p"));
    }
    // Each value breaks one rule, and the text around it is well formed. The first is empty, which
    // leaves `other: )`. Some needs exactly one value, while None and true take no body at all.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"Missing", ""},
        {"HexNoDigits", "0x"},
        {"HexBadDigit", "0xG"},
        {"BinaryBadDigit", "0b2"},
        {"OctalBadDigit", "0o8"},
        {"PrefixUnderscoreFirst", "0x_1"},
        {"TwoDots", "1.2.3"},
        {"DotDot", "1..2"},
        {"ExponentNoDigits", "1e"},
        {"ExponentSignOnly", "1e+"},
        {"LoneDot", "."},
        {"LoneMinus", "-"},
        {"LonePlus", "+"},
        {"DoubleSign", "--1"},
        {"DigitsIntoLetters", "12abc"},
        {"HexFraction", "0x1.5"},
        {"SignedWord", "-infinity"},
        {"UnclosedString", R"("abc)"},
        {"CharTwoLong", "'ab'"},
        {"CharEmpty", "''"},
        {"CharBadEscape", "'\\q'"},
        {"CharUnclosed", "'a"},
        {"CharByteAboveAscii", "'\\x80'"},
        {"StringBadEscape", R"("\q")"},
        {"ListNoComma", "[1 2]"},
        {"ListLoneComma", "[,]"},
        {"ListDoubleComma", "[1,,2]"},
        {"ListUnclosed", "[1"},
        {"ListWrongCloser", "[1)"},
        {"StrayCloser", "]"},
        {"MapNoValue", "{1}"},
        {"MapEmptyValue", "{1: }"},
        {"MapNoKey", "{: 1}"},
        {"MapNoComma", "{1: 2 3: 4}"},
        {"MapUnclosed", "{1: 2"},
        {"FieldsThenItem", "(a: 1, 2)"},
        {"ItemThenField", "(1, a: 2)"},
        {"FieldNoColon", "Point(x 1)"},
        {"NamedUnclosed", "Point(x: 1"},
        {"SomeWithoutValue", "Some"},
        {"SomeEmpty", "Some()"},
        {"SomeTwoValues", "Some(1, 2)"},
        {"NoneWithBody", "None(1)"},
        {"TrueWithBody", "true(1)"},
        {"UnknownPunctuation", "@"},
        {"Dollar", "$x"},
    };
    for (const auto& [name, value] : bad) {
        cases.push_back(refused("IgnoredBad" + name, with_value(value)));
    }
    return cases;
}

// Tries the depth limit from both sides: exactly MAX_NESTING levels are read, one more gives
// TooDeep. The record counts as the first level, which is why the accepted texts nest one less
// than the limit inside it. The mixed case repeats a group that opens four levels, a map, a tuple,
// a named record and a list, and fills the remainder with plain lists. If the limit were 10, the 9
// inner levels would be two groups and one list.
std::vector<Case> nesting_cases() {
    // Each Some counts as a level of its own, just as a list does, so together with the record
    // this text reaches the limit exactly.
    const std::string some_levels =
        repeat("Some(", MAX_NESTING - 1) + "1" + repeat(")", MAX_NESTING - 1);
    const std::string some_deeper = repeat("Some(", MAX_NESTING) + "1" + repeat(")", MAX_NESTING);
    // The two texts with 100,000 openers never close them, so they are malformed as well. TooDeep
    // is still the expected error, because the limit is reached long before the end of the text.
    return {
        gives("ListsAtLimit", nested_lists(MAX_NESTING), "p"),
        refused("ListsPastLimit", nested_lists(MAX_NESTING + 1), ParseError::TooDeep),
        gives("SomeAtLimit", with_value(some_levels), "p"),
        refused("SomePastLimit", with_value(some_deeper), ParseError::TooDeep),
        gives(
            "MixedAtLimit",
            with_value(repeat("{1: (Point(x: [", (MAX_NESTING - 1) / 4) +
                       repeat("[", (MAX_NESTING - 1) % 4) + "1" +
                       repeat("]", (MAX_NESTING - 1) % 4) + repeat("])),}", (MAX_NESTING - 1) / 4)),
            "p"),
        refused("HundredThousandOpeners", with_value(repeat("[", 100000)), ParseError::TooDeep),
        refused("HundredThousandAnonymous", with_value(repeat("(a: ", 100000)),
                ParseError::TooDeep),
    };
}

// Bad encoding has its own error wherever it occurs, in a string, in a comment, or after a
// complete record. A zero byte is valid and is kept in the prefix; its case passes the lengths 15
// and 3 explicitly, since std::string would otherwise end at that byte.
std::vector<Case> utf8_cases() {
    return {
        refused("InvalidByteInString", "(prefix: \"\xFF\")", ParseError::InvalidUtf8),
        refused("InvalidByteInComment", "// \xFF\n(prefix: \"a\")", ParseError::InvalidUtf8),
        refused("Overlong", "(prefix: \"\xC0\xAF\")", ParseError::InvalidUtf8),
        refused("OverlongThreeBytes", "(prefix: \"\xE0\x80\xAF\")", ParseError::InvalidUtf8),
        refused("Surrogate", "(prefix: \"\xED\xA0\x80\")", ParseError::InvalidUtf8),
        refused("PastMax", "(prefix: \"\xF4\x90\x80\x80\")", ParseError::InvalidUtf8),
        refused("LoneContinuation", "(prefix: \"\x80\")", ParseError::InvalidUtf8),
        refused("TruncatedAtEnd", "(prefix: \"a\") // \xE2\x82", ParseError::InvalidUtf8),
        refused("TruncatedBeforeAscii", "(prefix: \"\xE2\x82x\")", ParseError::InvalidUtf8),
        gives("LongestValidSequences", "(prefix: \"\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xDF\xBF\")",
              "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xDF\xBF"),
        gives("NulByteInString", std::string("(prefix: \"a\0b\")", 15), std::string("a\0b", 3)),
    };
}

std::vector<Case> large_cases() {
    const std::string long_text = repeat("abcdefgh", 1 << 19);  // 4 MiB
    // The first text holds long_text twice, so parse_config gets more than 8 MiB and has to accept
    // it: the 1 MiB limit tested through init is not a limit of the parser. The list has 262,144
    // items and ends in a trailing comma.
    return {
        gives("HugeCommentAndPrefix", "/* " + long_text + " */ (prefix: \"" + long_text + "\")",
              long_text),
        gives("HugeList", with_value("[" + repeat("1, ", 1 << 18) + "]"), "p"),
    };
}

std::vector<Case> all_cases() {
    std::vector<Case> all;
    // The braces form an initializer list whose elements are const, so `part` is a copy of each
    // group, large texts included.
    for (auto part :
         {record_cases(), trailing_cases(), comment_cases(), attribute_cases(), string_cases(),
          value_cases(), nesting_cases(), utf8_cases(), large_cases()}) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class ConfigReaderTest : public ::testing::TestWithParam<Case> {};

// One body serves both kinds of case, and the presence of a prefix picks the branch.
TEST_P(ConfigReaderTest, GivesPrefixOrRefuses) {
    const Case& c = GetParam();
    Result<ReadConfig, ParseError> result = parse_config(c.text);
    if (c.prefix.has_value()) {
        // This has to be an ASSERT: it leaves the test on a refusal, before value() is called on a
        // result that holds an error.
        ASSERT_TRUE(result.ok()) << "refused with error " << static_cast<int>(result.error());
        // Comparing inside EXPECT_TRUE keeps both strings out of the failure message; in
        // HugeCommentAndPrefix each is 4 MiB long.
        EXPECT_TRUE(result.value().config.prefix == *c.prefix);
    } else {
        // The streamed part is evaluated only when the assertion fails, which is when the result
        // does hold a value to print.
        ASSERT_FALSE(result.ok()) << "read prefix \"" << result.value().config.prefix << "\"";
        EXPECT_EQ(result.error(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigReaderTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Without this function the tests would be numbered, and a failure
                             // could not be traced to its case by name.
                             return info.param.name;
                         });

}  // namespace
}  // namespace tessaly::settings
