// What a person checking a settings file is told: where the reading stopped
// and why, for each way a file fails; and, for a file that is read, which
// fields it set and which names it holds to no effect.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "settings/config_reader.hpp"

namespace tessaly::settings {
namespace {

// Checks the settings reader from both sides: texts it must reject and one it accepts with
// reservations. Each Failing entry becomes its own parameterised test, which feeds the text to
// read_config, compares the place and the reason, then feeds the same text to parse_config and
// expects the same error value. The last test takes one readable text and looks at the three lists
// that come back with it: applied, refused and ignored.
struct Failing {
    const char* name;
    std::string text;
    // Holds the whole rest of the text, not just the offending token, so a case fixes the exact
    // byte offset without counting. Empty means the failure lies at the very end of the text.
    std::string at;  // the text from the failure's place on
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Failing.
// A failing case is then shown by its name instead of a dump of the struct.
void PrintTo(const Failing& c, std::ostream* os) {
    *os << c.name;
}

// Names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores. In TooDeep the place is the last of 128 opening brackets: the record is a level
// itself, so 127 lists fill the limit of 128.
const Failing FAILING[] = {
    {"MissingComma", "Config(prefix: \"\", order: Recent\n  focused_window: Last)", "focused_window: Last)",
     "a comma is missing before this, or the ) or ] that closes the list"},
    {"MissingCommaInAnIgnoredList", "(prefix: \"\", other: [1, 2 3])", "3])",
     "a comma is missing before this, or the ) or ] that closes the list"},
    {"MissingClosingParenthesis", "Config(prefix: \"\", order: Recent\n", "",
     "the file ends before the record does: a ), ] or \" may be missing"},
    {"UnclosedString", "(prefix: \"abc)", "\"abc)", "this string is not closed: a \" is missing"},
    {"UnclosedRawString", "(prefix: r#\"abc\")", "r#\"abc\")",
     "this string is not closed: a \" is missing"},
    {"NoPrefix", "Config(order: Recent)", ")",
     "the record has no prefix, which is required (prefix: \"\" will do)"},
    {"PrefixTwice", "(prefix: \"a\", prefix: \"b\")", "prefix: \"b\")", "prefix is written twice"},
    {"RowFieldTwice", "(prefix: \"\", order: Recent, order: Recent)", "order: Recent)",
     "order is written twice"},
    {"PrefixNotAString", "(prefix: 1)", "1)", "prefix takes a string, such as \"\""},
    {"OtherName", "Settings(prefix: \"\")", "Settings(prefix: \"\")",
     "the record's name, when it has one, is Config"},
    {"UnknownExtension", "#![enable(implicit_some, no_such)]\n(prefix: \"\")", "no_such)]\n(prefix: \"\")",
     "#![enable(..)] takes unwrap_newtypes, implicit_some and unwrap_variant_newtypes"},
    {"BadEscape", "(prefix: \"a\\q\")", "\\q\")",
     "no such escape: a string takes \\\" \\' \\\\ \\0 \\n \\r \\t \\xHH and \\u{H..}"},
    {"EscapePastUnicode", "(prefix: \"\\u{110000}\")", "\\u{110000}\")",
     "no such escape: a string takes \\\" \\' \\\\ \\0 \\n \\r \\t \\xHH and \\u{H..}"},
    {"UnclosedComment", "/* a /* b */ (prefix: \"\")", "/* a /* b */ (prefix: \"\")",
     "this comment is not closed: a */ is missing"},
    {"UnclosedCommentAfterTheRecord", "(prefix: \"\") /* end", "/* end",
     "this comment is not closed: a */ is missing"},
    {"TextAfterTheRecord", "(prefix: \"a\") x", "x", "only blanks and comments may follow the record"},
    {"NotUtf8", "(prefix: \"caf\xE9\")", "\xE9\")", "the file is not valid UTF-8"},
    {"TooDeep", "(prefix: \"\", x: " + std::string(128, '[') + std::string(128, ']') + ")",
     "[" + std::string(128, ']') + ")", "values nest deeper than 128 levels"},
    {"StrayCharacter", "(prefix: \"\", order: ;)", ";)", "unexpected ;"},
    {"StrayCharacterBeyondAscii", "(prefix: \"\", x: →)", "→)", "unexpected →"},
};

class FailurePlace : public testing::TestWithParam<Failing> {};

TEST_P(FailurePlace, NamesWhereAndWhy) {
    const Failing& c = GetParam();
    const auto read = read_config(c.text);
    ASSERT_FALSE(read.ok());
    // An offset equal to the size is allowed and gives the empty rest that
    // MissingClosingParenthesis expects; a larger one would make substr throw.
    ASSERT_LE(read.error().offset, c.text.size());
    EXPECT_EQ(c.text.substr(read.error().offset), c.at);
    EXPECT_EQ(read.error().reason, c.reason);
    // The plugin's own reading fails the same way.
    const auto parsed = parse_config(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), read.error().error);
}

INSTANTIATE_TEST_SUITE_P(Files, FailurePlace, testing::ValuesIn(FAILING),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFields, SaysWhichFieldsTheFileSetAndWhichNamesItHoldsToNoEffect) {
    const std::string text =
        "Config(prefix: \"win\", oder: Recent, order: Recent, best_match_first: false,\n"
        "       show_workspace: yes, colour: (1, 2))";
    const auto read = read_config(text);
    ASSERT_TRUE(read.ok()) << read.error().reason;
    std::vector<std::string> applied;
    for (const AppliedField& field : read.value().applied) {
        // The field's word is an index into the words its description lists, so this turns it back
        // into the spelling.
        applied.push_back(std::string(field.field->name) + ": " +
                          std::string(field.field->words[field.word]));
    }
    // A field given its default's own word is set all the same.
    EXPECT_EQ(applied, (std::vector<std::string>{"order: Recent", "best_match_first: false"}));
    // Must stop the test on a mismatch, because the next line reads element 0.
    ASSERT_EQ(read.value().refused.size(), 1u);
    EXPECT_EQ(read.value().refused[0]->name, "show_workspace");
    std::vector<std::string> ignored;
    for (const IgnoredField& field : read.value().ignored) {
        // Cutting the name's length out of the text at the offset yields the name again only if
        // the offset points at its first byte.
        ignored.push_back(field.name + " at " + text.substr(field.offset, field.name.size()));
    }
    EXPECT_EQ(ignored, (std::vector<std::string>{"oder at oder", "colour at colour"}));
}

}  // namespace
}  // namespace tessaly::settings
