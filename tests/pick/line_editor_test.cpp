// Editing the typed text by whole characters.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "line_editor.hpp"
#include "support/readable.hpp"

namespace tessaly::pick {
namespace {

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
                     e.left(); e.left(); e.left(); e.left();
                     e.delete_word();
                 },
                 " map", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::pick
