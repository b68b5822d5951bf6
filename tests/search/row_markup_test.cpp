// Rows in markup, read back with Pango's own parser: whatever a title holds,
// the markup is well formed, Pango draws exactly the window's text (a byte
// that is not UTF-8, and U+0000, as U+FFFD) and sets in bold exactly the
// characters marked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "core/utf8.hpp"
#include "fuzzy/alignment.hpp"
#include "search/row_markup.hpp"
#include "support/pango_markup.hpp"

namespace tessaly::search {
namespace {

using testing_support::parse_markup;
using Positions = std::vector<std::size_t>;

std::string markup_of(std::string_view class_, std::string_view title, const Positions& marked) {
    boundary::Owned<boundary::AbiString> made(row_markup({class_, ": ", title}, marked));
    return std::string(boundary::text_of(made.get()));
}

// The text as a host draws it: each byte sequence that is not UTF-8, and
// U+0000, is one U+FFFD.
std::string drawn(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const Utf8Step step = utf8_step(text);
        out += !step.valid || text[0] == '\0' ? "\uFFFD" : std::string(text.substr(0, step.length));
        text.remove_prefix(step.length);
    }
    return out;
}

struct MarkupCase {
    std::string name;
    std::string title;
    std::string typed;  // its best alignment is marked
};

std::vector<MarkupCase> hostile_titles() {
    std::string controls;
    for (char c = 1; c < 0x20; ++c) {
        controls += c;
    }
    controls += "\x7F\u0080\u0085\u009B\u009F\u00A0";
    return {
        {"Plain", "Mozilla Firefox", "fire"},
        {"SpanTag", "<span foreground=\"red\">pwned</span>", "span"},
        {"BoldTags", "</b><b>x</b>", "b>"},
        {"EscapedEntity", "&amp; &lt;", "&a"},
        {"LoneAmpersand", "Tom & Jerry", "m & j"},
        {"CharacterReference", "&#60;b&#62;", "&#"},
        {"Quotes", "say \"hi\" it's", "\"'"},
        {"Cdata", "<![CDATA[ x ]]> <!-- c --> <?pi?>", "<!"},
        {"ControlCharacters", controls, ""},
        {"ZeroByte", std::string("a\0b", 3), "ab"},
        {"Latin1Byte", "caf\xE9 cr\xE8me", "cr"},
        {"BrokenSequences", "\xF0\x9F\x98 \xC0\xAF \xED\xA0\x80 \xFF", ""},
        {"Emoji", "\U0001F600 <\U0001F600>", "\U0001F600>"},
        {"LongMarkupTitle", std::string(65536, '<') + "&" + std::string(65536, '"'), "<&\""},
        {"LongPlainTitle", std::string(65536, 'x') + "end", "end"},
    };
}

class HostileTitle : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(HostileTitle, GivesWellFormedMarkupOfTheTextWithTheMatchInBold) {
    const MarkupCase& c = GetParam();
    const std::string text = "term: " + c.title;
    Positions marked;
    if (!c.typed.empty()) {
        const auto found = fuzzy::matched_positions(text, c.typed);
        ASSERT_TRUE(found.has_value()) << c.typed;
        marked = *found;
        ASSERT_FALSE(marked.empty());
    }
    const std::string markup = markup_of("term", c.title, marked);
    ASSERT_TRUE(is_valid_utf8(markup));
    EXPECT_EQ(markup.find('\0'), std::string::npos);
    std::string error;
    const auto parsed = parse_markup(markup, &error);
    ASSERT_TRUE(parsed.has_value()) << error << "\n" << markup.substr(0, 400);
    EXPECT_EQ(parsed->text, drawn(text));
    EXPECT_EQ(parsed->bold, marked);
}

INSTANTIATE_TEST_SUITE_P(Titles, HostileTitle, ::testing::ValuesIn(hostile_titles()),
                         [](const auto& info) { return info.param.name; });

// Marks are counted in characters, each byte sequence that is not UTF-8 one
// character, and adjacent marks share one <b>.
TEST(RowMarkup, MarksByCharacterInRuns) {
    EXPECT_EQ(markup_of("kitty", "nvim", {0, 1, 2, 7, 8}), "<b>kit</b>ty: <b>nv</b>im");
    EXPECT_EQ(markup_of("a", "<&>", {3, 4, 5}), "a: <b>&lt;&amp;&gt;</b>");
    EXPECT_EQ(markup_of("\u00E9", "\xE9x", {3, 4}), "\u00E9: <b>\uFFFDx</b>");
    EXPECT_EQ(markup_of("", "", {}), ": ");
    // Marks past the text mark nothing.
    EXPECT_EQ(markup_of("ab", "", {1, 9}), "a<b>b</b>: ");
}

}  // namespace
}  // namespace tessaly::search
