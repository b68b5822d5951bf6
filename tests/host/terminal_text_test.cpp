// What tessaly-host writes of a window's text: one row per window whatever
// its title holds, and no byte a terminal would act on.

#include <gtest/gtest.h>

#include <string>

#include "cli.hpp"
#include "support/readable.hpp"
#include "terminal_text.hpp"

namespace tessaly::host {
namespace {

// The texts are std::string rather than C strings because one case holds a null byte in the
// middle.
struct Escape {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const Escape& c, std::ostream* os) {
    *os << c.name << ": " << test::shown(c.in);
}

class EscapeForTerminal : public testing::TestWithParam<Escape> {};

TEST_P(EscapeForTerminal, WritesTheDocumentedEscape) {
    EXPECT_EQ(escape_for_terminal(GetParam().in), GetParam().out);
}

const Escape ESCAPES[] = {
    {"plain", "kitty: htop", "kitty: htop"},
    {"utf8_kept", "東京 — café 🐱", "東京 — café 🐱"},
    {"backslash_doubled", "C:\\dir", "C:\\\\dir"},
    {"forged_row", "a\n4242\tkitty\tb", "a\\n4242\\tkitty\\tb"},
    {"carriage_return", "over\rwrite", "over\\rwrite"},
    {"clear_screen", "\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H"},
    {"osc52_clipboard", "\x1b]52;c;ZWNobyBoaQ==\x07", "\\x1B]52;c;ZWNobyBoaQ==\\x07"},
    {"nul_and_del", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
    {"c1_csi_as_utf8", "\xc2\x9b" "6n", "\\u{009B}6n"},
    {"c1_next_line", "a\xc2\x85" "b", "a\\u{0085}b"},
    {"stray_8bit_csi", "\x9b" "6n", "\\x9B6n"},
    {"cut_sequence", "a\xe6\x9d", "a\\xE6\\x9D"},
    {"overlong_slash", "\xc0\xaf", "\\xC0\\xAF"},
    {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    {"line_separator", "a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c"},
    {"bidi_override", "\u202Etxt.exe", "\\u{202E}txt.exe"},
    {"bidi_isolates", "\u2066x\u2069 \u200E\u200F\u061C", "\\u{2066}x\\u{2069} \\u{200E}\\u{200F}\\u{061C}"},
    {"no_break_space_kept", "a\u00A0b", "a\u00A0b"},
};

INSTANTIATE_TEST_SUITE_P(Texts, EscapeForTerminal, testing::ValuesIn(ESCAPES),
                         [](const testing::TestParamInfo<Escape>& info) { return info.param.name; });

TEST(RowLines, ATitleNeverMakesASecondRowNorAnEscape) {
    const std::vector<Row> rows = {
        Row{.title = "kitty: a\nforged",
            .description = std::string("kitty: a\nforged\x1b]0;pwned\x07"),
            .icon = std::string("kit\tty"),
            .id = 7},
    };
    // The row is id, icon and description, with the description shown in place of the title. The
    // two separating tabs and the last newline are the raw control characters left, so the tab
    // inside the icon cannot pass for a column break.
    const std::string out = format_rows(rows);
    EXPECT_EQ(out, "7\tkit\\tty\tkitty: a\\nforged\\x1B]0;pwned\\x07\n");
}

TEST(CheckSummary, ThePluginsOwnNameAndIconAreEscaped) {
    // These strings come from the plugin rather than from a window, and they reach the same
    // terminal.
    const std::string summary =
        format_summary("/p.so", HeaderSummary{}, Info{"Tessaly\x1b]0;pwned\x07", "help\nabout"});
    EXPECT_NE(summary.find("info:          Tessaly\\x1B]0;pwned\\x07 (icon help\\nabout)\n"),
              std::string::npos)
        << summary;
}

TEST(JsonOutput, HiddenControlsAreEscapedAsTheSameString) {
    EXPECT_EQ(json_string("\xc2\x9b\u2028\u202E\x1b"), "\"\\u009b\\u2028\\u202e\\u001b\"");
}

}  // namespace
}  // namespace tessaly::host
