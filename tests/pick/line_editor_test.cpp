// Editing the typed text by whole characters.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "line_editor.hpp"
#include "support/readable.hpp"

namespace tessaly::pick {
namespace {

// Runs short edit scripts on a new LineEditor and checks the text and cursor they leave, then
// checks when the revision moves. Each table case carries its script as a function, so one
// parameterized test can run them all. The cursor counts bytes of UTF-8, while moves and deletions
// go by whole characters: when "a東京" loses its last character, the cursor stands at 4, one byte
// plus three.
struct EditCase {
    const char* name;
    std::function<void(LineEditor&)> edit;
    std::string text;
    std::size_t cursor;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name << ": leaves " << tessaly::test::shown(c.text) << " with the cursor at "
        << c.cursor;
}

class Editing : public ::testing::TestWithParam<EditCase> {};

TEST_P(Editing, LeavesThisTextAndCursor) {
    LineEditor editor;
    GetParam().edit(editor);
    EXPECT_EQ(editor.text(), GetParam().text);
    EXPECT_EQ(editor.cursor(), GetParam().cursor);
}

// Expected cursors are byte offsets. In "é東" the first character has two bytes and the second
// three, so from the start two steps right go to 2 and 5, and one step left returns to 2.
INSTANTIATE_TEST_SUITE_P(
    Edits, Editing,
    ::testing::Values(
        EditCase{"InsertAppends", [](LineEditor& e) { e.insert("fi"); e.insert("re"); }, "fire", 4},
        EditCase{"InsertAtTheCursor",
                 [](LineEditor& e) { e.insert("fre"); e.left(); e.left(); e.insert("i"); },
                 "fire", 2},
        EditCase{"BackspaceTakesAWholeCharacter",
                 [](LineEditor& e) { e.insert("a東京"); e.delete_back(); }, "a東", 4},
        EditCase{"BackspaceAtTheStartDoesNothing",
                 [](LineEditor& e) { e.insert("ab"); e.home(); e.delete_back(); }, "ab", 0},
        EditCase{"DeleteTakesTheCharacterUnderTheCursor",
                 [](LineEditor& e) { e.insert("東京x"); e.home(); e.delete_forward(); }, "京x", 0},
        EditCase{"DeleteAtTheEndDoesNothing",
                 [](LineEditor& e) { e.insert("ab"); e.delete_forward(); }, "ab", 2},
        EditCase{"LeftAndRightStepOverWholeCharacters",
                 [](LineEditor& e) { e.insert("é東"); e.home(); e.right(); e.right(); e.left(); },
                 "é東", 2},
        EditCase{"MovesStopAtTheEnds",
                 [](LineEditor& e) { e.insert("ab"); e.right(); e.home(); e.left(); }, "ab", 0},
        EditCase{"HomeAndEnd", [](LineEditor& e) { e.insert("abc"); e.home(); e.end(); }, "abc", 3},
        EditCase{"ClearEmptiesEverything",
                 [](LineEditor& e) { e.insert("kitty htop"); e.left(); e.clear(); }, "", 0},
        EditCase{"DeleteWordTakesTheWordBeforeTheCursor",
                 [](LineEditor& e) { e.insert("kitty htop"); e.delete_word(); }, "kitty ", 6},
        EditCase{"DeleteWordTakesTheBlanksBeforeTheWordToo",
                 [](LineEditor& e) { e.insert("kitty htop  "); e.delete_word(); }, "kitty ", 6},
        EditCase{"DeleteWordKeepsWhatFollowsTheCursor",
                 [](LineEditor& e) {
                     e.insert("東京 map");
                     // Four steps left pass "map" and the blank, from byte 10 to byte 6. The word
                     // before the cursor is then "東京", and the blank after it must stay.
                     e.left(); e.left(); e.left(); e.left();
                     e.delete_word();
                 },
                 " map", 0},
        EditCase{"DeleteToEndKeepsWhatPrecedesTheCursor",
                 [](LineEditor& e) {
                     e.insert("kitty 東京 htop");
                     e.home(); e.right(); e.right();
                     e.delete_to_end();
                 },
                 "ki", 2},
        EditCase{"DeleteToEndAtTheEndDoesNothing",
                 [](LineEditor& e) { e.insert("ab"); e.delete_to_end(); }, "ab", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The picker searches again only when the revision moves, so it must move
// with every change of the text and with nothing else.
TEST(Revision, MovesWithTheTextOnly) {
    LineEditor editor;
    const auto at_start = editor.revision();
    // Nothing can be deleted from an empty text, and inserting an empty string adds nothing, so
    // none of these calls may count as a change.
    editor.delete_back();
    editor.delete_forward();
    editor.delete_word();
    editor.delete_to_end();
    editor.clear();
    editor.insert("");
    EXPECT_EQ(editor.revision(), at_start) << "edits of an empty text";

    editor.insert("kitty");
    const auto typed = editor.revision();
    EXPECT_NE(typed, at_start);
    editor.left();
    editor.home();
    // The cursor has to be back at the end before delete_forward below. Left at the start by home,
    // it would delete the "k" and rightly move the revision.
    editor.end();
    editor.right();
    editor.delete_forward();
    EXPECT_EQ(editor.revision(), typed) << "movements, and Delete at the end";

    // Every script here must really change "kitty htop" with the cursor at its end. That is why
    // home comes before delete_to_end, which would otherwise find nothing to delete.
    for (const auto& edit : std::vector<std::function<void(LineEditor&)>>{
             [](LineEditor& e) { e.delete_back(); }, [](LineEditor& e) { e.delete_word(); },
             [](LineEditor& e) { e.insert("x"); },
             [](LineEditor& e) { e.home(); e.delete_to_end(); },
             [](LineEditor& e) { e.insert("y"); e.clear(); }}) {
        editor.clear();
        editor.insert("kitty htop");
        // Read only after the text is set up again, because clear and insert move the revision
        // themselves and would hide an edit that fails to.
        const auto before = editor.revision();
        edit(editor);
        EXPECT_NE(editor.revision(), before) << "now '" << editor.text() << "'";
    }
}

}  // namespace
}  // namespace tessaly::pick
