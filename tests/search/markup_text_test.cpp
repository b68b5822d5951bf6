// A row's Pango markup read back into the text it stands for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/markup_text.hpp"
#include "support/readable.hpp"

namespace tessaly::search {
namespace {

TEST(MarkupText, TagsGoAndReferencesAreReadBack) {
    struct Case {
        std::string markup;
        std::string text;
    };
    const Case cases[] = {
        {"<b>fi</b>refox: Mozilla Firefox", "firefox: Mozilla Firefox"},
        {"a &amp; b &lt;b&gt; &quot;q&quot; &apos;s&apos;", "a & b <b> \"q\" 's'"},
        {"&#x1B;[2J &#65;&#x42;&#X43; &#x1F600;", "\x1b[2J ABC \U0001F600"},
        // References to nothing a text can hold are U+FFFD.
        {"&#0; &#xD800; &#x110000; &#9999999;", "\uFFFD \uFFFD \uFFFD \uFFFD"},
        // What is not markup is text: a lone '<', an '&' without a known reference.
        {"a < b", "a < b"},
        {"AT&T &nbsp; &#; &#xZ; &amp", "AT&T &nbsp; &#; &#xZ; &amp"},
        {"&averyveryverylongname; &#99999999999;", "&averyveryverylongname; &#99999999999;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markup_text(c.markup), c.text) << test::shown(c.markup);
    }
}

// The plugin sets the matched characters in <b>...</b>; their places are
// counted in characters of the text, whatever the markup spent on them.
TEST(MarkupText, TheBoldCharactersAreFoundByTheirPlaceInTheText) {
    struct Case {
        std::string markup;
        std::vector<std::size_t> bold;
    };
    const Case cases[] = {
        {"<b>fi</b>refox: Mozilla Firefox", {0, 1}},
        {"<b>f</b>oot: ~ <b>&amp;</b>&lt;<b>東</b>京<b>x</b>", {0, 8, 10, 12}},
        {"kitty: htop", {}},
        // A stray closing tag closes nothing; an unclosed one runs to the end.
        {"a</b>b<b>cd", {2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> bold;
        markup_text(c.markup, std::string::npos, &bold);
        EXPECT_EQ(bold, c.bold) << test::shown(c.markup);
    }
}

TEST(MarkupText, ALongMarkupIsReadOnlyAsFarAsAsked) {
    std::string markup;
    for (int i = 0; i < 100000; ++i) {
        markup += "<b>x</b>&amp;";
    }
    const std::string text = markup_text(markup, 1000);
    EXPECT_GE(text.size(), 1000u);
    EXPECT_LE(text.size(), 1010u);
    EXPECT_EQ(text.substr(0, 6), "x&x&x&");
}

}  // namespace
}  // namespace tessaly::search
