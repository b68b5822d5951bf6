// One drawing of the picker, read back as the lines a terminal would show.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "display_text.hpp"
#include "screen.hpp"
#include "support/readable.hpp"

namespace tessaly::pick {
namespace {

// Renders a picker view to one string with draw, takes the escape sequences back out with
// lines_of, and compares what is left with the lines expected on a terminal. The tests build host
// rows with window, wrap them in Listed and hand its views to a View. Checks on highlight, bold,
// cursor position or output size look at the raw drawing instead, because lines_of drops those
// sequences. The parameterized suites further down skip the drawing and call scroll and fit
// directly.
class Drawing : public ::testing::Test {
  protected:
    // Runs before each test on this fixture. The parameterized fitting suites do not derive from
    // it, so they make the same call in their own bodies.
    void SetUp() override { use_utf8_characters(); }
};

// The title is the same in each row made here and appears in no expected line: the drawn text
// comes from the icon and the description.
host::Row window(std::string icon, std::string description) {
    host::Row row;
    row.title = "Hyprland";
    row.icon = std::move(icon);
    row.description = std::move(description);
    return row;
}

// Rows of the test's own, seen as the picker sees the plugin's.
struct Listed {
    Listed() = default;
    Listed(std::initializer_list<host::Row> listed) : rows(listed) { view(); }
    // Needs parentheses at the call, as in rows(12, window(...)), to mean n copies of one row;
    // rows listed in braces pick the constructor above.
    Listed(std::size_t n, const host::Row& row) : rows(n, row) { view(); }
    // A copy would carry views made from the other object's rows. Declaring this also suppresses
    // the implicit move constructor; `const Listed rows = {...}` still compiles because it
    // constructs in place.
    Listed(const Listed&) = delete;

    // Called once, from a constructor body, when rows is already complete. It appends without
    // clearing, so a second call would list each row twice, and rows added later would have no
    // view.
    void view() {
        for (const host::Row& row : rows) {
            views.push_back(host::view_of(row));
        }
    }

    std::vector<host::Row> rows;
    std::vector<host::RowView> views;
};

// The drawing's lines with every escape sequence removed: prompt first.
std::vector<std::string> lines_of(const std::string& drawing) {
    // One empty line to begin with, so text ahead of the first cursor-down lands in the prompt's
    // line and back() has an element to return. An empty drawing gives one empty string.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < drawing.size(); ++i) {
        if (drawing[i] != '\x1b') {
            // Carriage returns only move the cursor, so they are not text. Other control
            // characters are kept, which lets a test see one that draw let through.
            if (drawing[i] != '\r') {
                lines.back() += drawing[i];
            }
            continue;
        }
        // Skips the escape character and the introducer after it, then runs to the final byte,
        // 0x40 to 0x7e. Starting at i + 1 would stop at once, since '[' is itself 0x5b.
        std::size_t end = i + 2;
        while (end < drawing.size() && !(drawing[end] >= 0x40 && drawing[end] <= 0x7e)) {
            ++end;
        }
        // Only the exact one-line cursor-down starts a new line: "a\r\x1b[Bb" reads back as "a"
        // and "b". A down move with a count, such as "\x1b[2B", would be dropped like the other
        // sequences.
        if (drawing.compare(i, end - i + 1, "\x1b[B") == 0) {
            lines.emplace_back();
        }
        // Leaves i on the final byte, and the loop's ++i steps past it. For a sequence cut off by
        // the end of the drawing, end is drawing.size() and the loop stops.
        i = end;
    }
    return lines;
}

TEST_F(Drawing, ShowsThePromptTheCountAndOneLinePerRow) {
    const Listed rows = {window("firefox", "firefox: Mozilla Firefox"),
                                         window("kitty", "kitty: htop")};
    // In order: typed text, cursor, rows, highlighted row, first row shown, the searching flag and
    // the answered flag; the eighth value holds the plugin's words and the last one the text to
    // match in bold.
    View view{"fi", 2, rows.views, 0, 0, false, true, {}, -1, {}};
    const auto lines = lines_of(draw(view, {4, 40}));
    ASSERT_EQ(lines.size(), 5u);
    // The count ends one column short of the edge: 4 + 32 + 3 = 39 of 40 columns.
    EXPECT_EQ(lines[0], "> fi" + std::string(32, ' ') + "1/2");
    // The highlighted row is padded to 39 columns, while the next one ends with its text. Both
    // descriptions start in the same column because "kitty" is padded to the width of "firefox".
    EXPECT_EQ(lines[1], "> firefox  firefox: Mozilla Firefox    ");
    EXPECT_EQ(lines[2], "  kitty    kitty: htop");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "");
}

TEST_F(Drawing, TheCountIsTheHighlightedRowsPlaceAmongTheRows) {
    const Listed rows = {window("a", "a: one"), window("b", "b: two"),
                                         window("c", "c: three")};
    // The highlighted index counts from 0 over all rows, not from the first one shown: index 2
    // with the list scrolled by 1 is still drawn as 3/3.
    View view{"", 0, rows.views, 2, 1, false, true, {}, -1, {}};
    EXPECT_EQ(lines_of(draw(view, {2, 20}))[0], ">" + std::string(15, ' ') + "3/3");
}

TEST_F(Drawing, ThePluginsWordsTakeTheLineUnderThePrompt) {
    const Listed rows = {window("a", "a: one"), window("b", "b: two"),
                                         window("c", "c: three")};
    View view{"", 0, rows.views, 0, 0, false, true,
              "A error occured while parsing the output\x1b[2J from the hypr socket", -1, {}};
    const auto lines = lines_of(draw(view, {3, 40}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "A error occured while parsing the outp…");
    EXPECT_EQ(lines[2], "> a  a: one                            ");
    EXPECT_EQ(lines[3], "  b  b: two");
    // The words cost the rows one line: 3 lines leave 2, so row "c" is not drawn until the words
    // are emptied below.
    EXPECT_EQ(row_lines(view, {3, 40}), 2);

    view.words = "Sed: SocketIo(read timed out \x1b]0;x\x07)";
    // Only the escape and bell bytes are replaced, one mark each; the printable rest of the
    // sequence stays as text.
    EXPECT_EQ(lines_of(draw(view, {3, 60}))[1], "Sed: SocketIo(read timed out �]0;x�)");
    view.words = {};
    EXPECT_EQ(lines_of(draw(view, {3, 40}))[3], "  c  c: three");
    EXPECT_EQ(row_lines(view, {3, 40}), 3);
}

// A title made of characters that take no room must not make a drawing
// cost more than its columns: 200,000 of them once wrote megabytes per frame.
TEST_F(Drawing, CharactersThatTakeNoRoomCostNoMoreThanTheirColumns) {
    std::string marks;
    for (int i = 0; i < 200000; ++i) {
        marks += "\xcc\x81";  // U+0301, a combining accent
    }
    const Listed rows(12, window("x" + marks, "e" + marks + " end"));
    const std::string typed = "e" + marks;
    View view{typed, typed.size(), rows.views, 3, 0, false, true, {}, -1, {}};
    const std::string drawing = draw(view, {12, 100});
    // The limit is 20,800 bytes for 13 lines, while the marks of a single icon alone come to
    // 400,000.
    EXPECT_LT(drawing.size(), 100u * 13 * 16) << "at most 16 bytes a cell";
    const auto lines = lines_of(drawing);
    ASSERT_EQ(lines.size(), 13u);
    // Two columns of margin, the "x", and three marks of two bytes each: further marks on one
    // character are left out.
    EXPECT_EQ(lines[1].substr(0, 2 + 1 + 3 * 2), "  x\xcc\x81\xcc\x81\xcc\x81");
    for (const std::string& line : lines) {
        EXPECT_LE(width_of(line), 99);
    }
}

TEST_F(Drawing, ALongTypedTextIsDrawnAroundTheCursorOnly) {
    const Listed rows;
    const std::string text = std::string(1u << 20, 'a') + "the end";
    View view{text, text.size(), rows.views, 0, 0, false, false, {}, -1, {}};
    const std::string drawing = draw(view, {0, 30});
    EXPECT_LT(drawing.size(), 200u);
    // Of 29 usable columns the prompt takes 2 and the cursor, standing after the last character,
    // takes 1. That leaves 26: 19 letters and the 7 of "the end".
    EXPECT_EQ(lines_of(drawing)[0], "> " + std::string(19, 'a') + "the end");
    // With the cursor near the start the text is shown from its beginning and fills all 27
    // columns.
    view.cursor = 3;
    EXPECT_EQ(lines_of(draw(view, {0, 30}))[0], "> " + std::string(27, 'a'));
}

TEST_F(Drawing, TheIconColumnIsTheWidestIconUpToSixteenColumns) {
    std::string marks;
    for (int i = 0; i < 1000; ++i) {
        marks += "\xcc\x81";
    }
    EXPECT_EQ(icon_width(Listed{window("abcde", "a: b"), window("東京", "b: c")}.views), 5);
    EXPECT_EQ(icon_width(Listed{window("abc", "a: b"), window("東京都", "b: c")}.views), 6) << "wide characters count twice";
    EXPECT_EQ(icon_width(Listed{window("x\xcc\x81\xcc\x81", "a: b"), window("ab", "b: c")}.views), 2)
        << "marks take no room";
    EXPECT_EQ(icon_width(Listed{window("x" + marks, "a: b"), window("ab", "b: c")}.views), 16)
        << "an icon is read only as far as sixteen columns need: a long run of marks fills them";
    EXPECT_EQ(icon_width(Listed{window("org.telegram.desktop", "a: b"), window("kitty", "b: c")}.views), 16);
    EXPECT_EQ(icon_width({}), 0);
}

TEST_F(Drawing, HighlightsTheCurrentRowOnly) {
    const Listed rows = {window("a", "a: one"), window("b", "b: two"),
                                         window("c", "c: three")};
    View view{"", 0, rows.views, 2, 0, false, true, {}, -1, {}};
    const std::string drawing = draw(view, {3, 30});
    // Searches the raw drawing, since lines_of would remove the reverse-video sequence. The
    // sequence is four bytes long, hence the + 4 when the text after it is compared.
    const std::size_t highlight = drawing.find("\x1b[7m");
    ASSERT_NE(highlight, std::string::npos);
    EXPECT_EQ(drawing.find("\x1b[7m", highlight + 1), std::string::npos);
    EXPECT_EQ(drawing.compare(highlight + 4, 4, "> c "), 0);
}

TEST_F(Drawing, ShowsTheMarkerWhileSearching) {
    const Listed rows;
    View view{"x", 1, rows.views, 0, 0, true, false, {}, -1, {}};
    EXPECT_EQ(lines_of(draw(view, {0, 20}))[0], "> x" + std::string(15, ' ') + "…");
    // Once there is an answer, the count joins the marker and the gap shrinks from 15 to 11, so
    // the line still ends at column 19. With no rows the place is 0, not 1.
    view.answered = true;
    EXPECT_EQ(lines_of(draw(view, {0, 20}))[0], "> x" + std::string(11, ' ') + "… 0/0");
}

TEST_F(Drawing, NoLineReachesTheLastColumn) {
    const Listed rows = {
        window("org.telegram.desktop.extra", "org.telegram.desktop: Telegram (3) with a long title"),
        window("東京", "東京: 東京都庁の窓がとても長いタイトル")};
    for (int columns : {1, 2, 5, 12, 30}) {
        View view{"a typed text longer than the terminal", 38, rows.views, 1, 0, true, true, {}, -1, {}};
        for (const std::string& line : lines_of(draw(view, {2, columns}))) {
            // One column is left free because a terminal may wrap after its last one. A terminal
            // of a single column has none to spare, so there a width of 1 is allowed.
            EXPECT_LE(width_of(line), columns - 1 > 0 ? columns - 1 : 1)
                << "'" << line << "' at " << columns << " columns";
        }
    }
}

TEST_F(Drawing, ATitleCannotSteerTheTerminal) {
    // The literal is split after \x9b because a hex escape takes as many hex digits as follow and
    // would swallow the "1". A raw 0x9b byte is not valid UTF-8 on its own and is drawn as a
    // replacement mark.
    const Listed rows = {window("evil\x1b[2J", "evil: \x1b]0;owned\x07\x9b" "1m\x01")};
    View view{"", 0, rows.views, 1, 0, false, true, {}, -1, {}};  // not highlighted
    const auto lines = lines_of(draw(view, {1, 60}));
    EXPECT_EQ(lines[1], "  evil�[2J  evil: �]0;owned��1m�");
}

TEST_F(Drawing, HiddenControlsAreDrawnAsTessalyHostWritesThem) {
    struct Case {
        std::string title;
        std::string drawn;
    };
    // Direction controls, C1 controls and line or paragraph separators are written out as their
    // code points. The last case is the counterpart: a joiner and a no-break space must come
    // through unchanged.
    const Case cases[] = {
        // Drawn raw, a terminal that does bidi would show "foo: exe.png".
        {"foo: \u202Egnp.exe", "foo: \\u{202E}gnp.exe"},
        {"\u2066x\u2069 \u200E\u200F\u061C", "\\u{2066}x\\u{2069} \\u{200E}\\u{200F}\\u{061C}"},
        {"a\u202A\u202B\u202C\u202Db", "a\\u{202A}\\u{202B}\\u{202C}\\u{202D}b"},
        {"csi\u009B" "6n next\u0085line", "csi\\u{009B}6n next\\u{0085}line"},
        {"a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c"},
        {"joined\u200Dkept\u00A0too", "joined\u200Dkept\u00A0too"},
    };
    for (const Case& c : cases) {
        const Listed rows = {window("x", c.title)};
        for (const std::size_t current : {0, 1}) {  // highlighted and not
            View view{"", 0, rows.views, current, 0, false, true, {}, -1, {}};
            const std::string drawing = draw(view, {1, 80});
            // The description starts at 5: two columns of margin, the one-letter icon and two of
            // gap.
            EXPECT_EQ(lines_of(drawing)[1].substr(5, c.drawn.size()), c.drawn) << test::shown(c.title);
            // Looks for the whole set in the raw drawing for each title, so a control that got
            // through shows up even where the lines compare equal.
            for (const char* control : {"\u061C", "\u200E", "\u200F", "\u2028", "\u2029", "\u202A",
                                        "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067",
                                        "\u2068", "\u2069", "\u0085", "\u009B"}) {
                EXPECT_EQ(drawing.find(control), std::string::npos) << test::shown(c.title);
            }
        }
    }
    // The typed text and the plugin's words are drawn by the same rule.
    const Listed none;
    View view{"\u202Eab", 4, none.views, 0, 0, false, true, "said \u2067x", -1, {}};
    const auto lines = lines_of(draw(view, {2, 40}));
    EXPECT_EQ(lines[0].substr(0, 12), "> \\u{202E}ab");
    EXPECT_EQ(lines[1], "said \\u{2067}x");
}

TEST_F(Drawing, ARowInMarkupIsDrawnAsItsText) {
    // The escape character is spelled as an entity, so it only appears once the markup is decoded.
    // Controls must be replaced after that step, or "&#x1B;" would reach the terminal as a live
    // escape.
    host::Row marked = window("firefox", "<b>fi</b>refox: a &lt;b&gt; &amp; &#x1B;[2J");
    marked.use_pango = true;
    host::Row plain = window("kitty", "<b>kept</b> &amp; as it is");
    host::Row long_title = window("foot", "<b>f</b>oot: " + std::string(1 << 20, 'x'));
    long_title.use_pango = true;
    const Listed rows = {marked, plain, long_title};
    View view{"", 0, rows.views, 1, 0, false, true, {}, -1, {}};
    const auto lines = lines_of(draw(view, {3, 60}));
    EXPECT_EQ(lines[1], "  firefox  firefox: a <b> & \uFFFD[2J");
    // A row that is not markup keeps what looks like markup, as it is.
    EXPECT_EQ(lines[2], "> kitty    <b>kept</b> &amp; as it is" + std::string(22, ' '));
    // A long title is cut where the room ends, read no further.
    EXPECT_EQ(lines[3], "  foot     foot: " + std::string(41, 'x') + "\u2026");
}

// The matched characters are bold in a row cut to its room as in one that
// is not, and in the highlighted row the reverse video holds across them.
TEST_F(Drawing, MatchedCharactersAreBoldWithinTheRowsRoom) {
    host::Row marked = window("firefox", "<b>fi</b>refox: Mozilla <b>F</b>irefox");
    marked.use_pango = true;
    host::Row plain = window("mpv", "mpv: film.mkv");
    const Listed rows = {marked, plain};
    for (const std::size_t current : {0, 1}) {
        View view{"fi", 2, rows.views, current, 0, false, true, {}, -1, "fi"};
        const std::string drawing = draw(view, {2, 30});
        const auto lines = lines_of(drawing);
        // Columns as without bold: the cut before the "F" and the padding.
        EXPECT_EQ(lines[1], std::string(current == 0 ? "> " : "  ") + "firefox  firefox: Mozilla \u2026");
        EXPECT_EQ(lines[2], std::string(current == 1 ? "> " : "  ") + "mpv      mpv: film.mkv" +
                                (current == 1 ? std::string(5, ' ') : ""));
        EXPECT_NE(drawing.find("\x1b[1mfi\x1b[22mrefox: Mozilla \u2026"), std::string::npos)
            << test::shown(drawing);
        EXPECT_NE(drawing.find("mpv: \x1b[1mfi\x1b[22mlm.mkv"), std::string::npos)
            << test::shown(drawing);
        // Nothing between the highlight's start and its end resets it.
        const std::size_t reverse = drawing.find("\x1b[7m");
        // Bold is ended with "\x1b[22m", which leaves reverse video on; "\x1b[m" would end both.
        // So the first full reset after the highlight starts must be the one that closes the row.
        ASSERT_NE(reverse, std::string::npos);
        EXPECT_EQ(drawing.find("\x1b[m", reverse), drawing.find("\x1b[m\x1b[K", reverse))
            << test::shown(drawing);
    }
    // A plain row with nothing typed: nothing matched.
    const Listed unmarked = {plain};
    View view{"", 0, unmarked.views, 0, 0, false, true, {}, -1, ""};
    EXPECT_EQ(draw(view, {2, 30}).find("\x1b[1m"), std::string::npos);
}

TEST_F(Drawing, TheCursorFollowsTheTypedTextWhenItIsTooLong) {
    const Listed rows;
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    View view{text, 5, rows.views, 0, 0, false, false, {}, -1, {}};
    const std::string drawing = draw(view, {0, 10});
    // The text starts at the prompt while the cursor is near its start...
    EXPECT_EQ(lines_of(drawing)[0], "> abcdefg");
    // The cursor is placed from the left edge: 2 columns of prompt plus 5 typed characters make 7.
    EXPECT_NE(drawing.find("\r\x1b[7C"), std::string::npos);
    // ...and slides left once the cursor moves past the room.
    view.cursor = text.size();
    EXPECT_EQ(lines_of(draw(view, {0, 10}))[0], "> uvwxyz");
}

// top is the first row shown before the move and expected the one after it; height is the number
// of lines for rows.
struct ScrollCase {
    const char* name;
    std::size_t top, current, count;
    int height;
    std::size_t expected;
};

// GoogleTest finds this by the argument's namespace and uses it to describe a failing case, so it
// has to stay in the same namespace as the struct.
void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name << ": top " << c.top << ", row " << c.current << " of " << c.count << " in "
        << c.height << " lines";
}

class Scrolling : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(Scrolling, KeepsTheHighlightOnScreen) {
    const ScrollCase& c = GetParam();
    // Moving down shows the highlight on the last line: row 7 in 4 lines gives 7 - 4 + 1 = 4.
    // Moving up makes it the first. The top is also held to count - height, 20 - 4 = 16, and to 0
    // when the rows are fewer than the lines.
    EXPECT_EQ(scroll(c.top, c.current, c.count, c.height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Scrolling,
    ::testing::Values(ScrollCase{"StaysWhileVisible", 3, 5, 20, 4, 3},
                      ScrollCase{"FollowsDownward", 0, 7, 20, 4, 4},
                      ScrollCase{"FollowsUpward", 6, 2, 20, 4, 2},
                      ScrollCase{"NeverLeavesEmptyLinesBelowTheLastRow", 18, 19, 20, 4, 16},
                      ScrollCase{"FewerRowsThanLines", 2, 0, 3, 12, 0},
                      ScrollCase{"NoRows", 5, 0, 0, 12, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FitCase {
    const char* name;
    std::string text;
    int columns;
    bool pad;
    std::string expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name << ": " << tessaly::test::shown(c.text) << " in " << c.columns << " columns"
        << (c.pad ? ", padded" : "");
}

class Fitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fitting, CutsAndPadsByColumns) {
    use_utf8_characters();
    EXPECT_EQ(fit(GetParam().text, GetParam().columns, GetParam().pad), GetParam().expected);
}

struct BoldCase {
    const char* name;
    std::string text;
    int columns;
    bool pad;
    std::vector<std::size_t> bold;  // places in code points
    std::string expected;
};

void PrintTo(const BoldCase& c, std::ostream* os) {
    *os << c.name << ": " << tessaly::test::shown(c.text) << " in " << c.columns << " columns";
}

class FittingBold : public ::testing::TestWithParam<BoldCase> {};

TEST_P(FittingBold, MarksTheCharactersAtTheirPlacesBold) {
    use_utf8_characters();
    const BoldCase& c = GetParam();
    const std::string drawn = fit(c.text, c.columns, c.pad, c.bold);
    EXPECT_EQ(drawn, c.expected) << test::shown(drawn);
}

// Macros rather than constants, so that they join with the neighbouring string literals; undefined
// right after the suite to keep such short names from reaching later code.
#define B "\x1b[1m"
#define N "\x1b[22m"
// Places count the code points of the text, not what is drawn. In the case with five marks the "x"
// is at place 6 although only three marks are drawn, and a hidden control at place 1 has its whole
// written-out escape in bold. The ellipsis stays plain even when the character it replaces was to
// be bold.
INSTANTIATE_TEST_SUITE_P(
    Text, FittingBold,
    ::testing::Values(BoldCase{"ARunAtTheStart", "firefox", 10, false, {0, 1}, B "fi" N "refox"},
                      BoldCase{"ARunAtTheEndIsEnded", "kitty", 8, false, {3, 4}, "kit" B "ty" N},
                      BoldCase{"PaddingIsNotBold", "kitty", 8, true, {0, 2},
                               B "k" N "i" B "t" N "ty   "},
                      BoldCase{"TheEllipsisIsNeverBold", "firefox", 5, false, {3, 4, 5},
                               "fir" B "e" N "\u2026"},
                      BoldCase{"WideCharacters", "\u6771\u4eac\u90fd", 5, false, {1, 2},
                               "\u6771" B "\u4eac" N "\u2026"},
                      BoldCase{"AHiddenControlIsBoldAsItsEscape", "a\u202Eb", 20, false, {1},
                               "a" B "\\u{202E}" N "b"},
                      BoldCase{"MarksLeftOutStillTakeTheirPlaces",
                               "e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85x", 8, false, {6},
                               "e\xcc\x81\xcc\x82\xcc\x83" B "x" N},
                      BoldCase{"PlacesPastTheTextAreNone", "mpv", 8, false, {5, 9}, "mpv"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef B
#undef N

// A cut keeps one column for the ellipsis and never half a wide character: three of them in 4
// columns leave one and "…", 3 columns in all. Surplus marks alone add no ellipsis when the text
// after them is reached, as with five; the run of 100,000 ends in one although "ab" fills only 2
// of 10 columns.
INSTANTIATE_TEST_SUITE_P(
    Text, Fitting,
    ::testing::Values(FitCase{"ShortTextUnchanged", "kitty", 8, false, "kitty"},
                      FitCase{"ShortTextPadded", "kitty", 8, true, "kitty   "},
                      FitCase{"ExactFit", "kitty", 5, false, "kitty"},
                      FitCase{"LongTextEndsInEllipsis", "firefox", 5, false, "fire…"},
                      FitCase{"WideCharactersCountTwice", "東京都", 4, false, "東…"},
                      FitCase{"WideCharacterNeverSplit", "東京都", 5, true, "東京…"},
                      FitCase{"NoRoom", "kitty", 0, true, ""},
                      FitCase{"ThreeMarksStayWithTheirCharacter",
                              "e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85x", 8, false,
                              "e\xcc\x81\xcc\x82\xcc\x83x"},
                      FitCase{"AnEndlessRunOfMarksIsCut",
                              "ab" + [] {
                                  std::string marks;
                                  for (int i = 0; i < 100000; ++i) {
                                      marks += "\xcc\x81";
                                  }
                                  return marks;
                              }(),
                              10, false, "ab\xcc\x81\xcc\x81\xcc\x81…"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::pick
