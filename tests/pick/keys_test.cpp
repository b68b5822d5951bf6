// The key reader: what the terminal's bytes mean, however they are split.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keys.hpp"
#include "support/readable.hpp"

namespace tessaly::pick {
namespace {

// Feeds terminal bytes to a KeyReader and checks which keys come back. The table-driven suite
// passes each input in a single feed(), while the SplitInput tests cut input between calls and use
// expire() to stand for the end of the wait after an incomplete sequence. Most checks turn both
// the returned and the expected keys into text with describe(), so a mismatch prints as action
// names in order. Each test builds its own reader, because held bytes carry over from one feed()
// to the next.
std::string name_of(Action a) {
    switch (a) {
        case Action::Insert:
            return "Insert";
        case Action::DeleteBack:
            return "DeleteBack";
        case Action::DeleteForward:
            return "DeleteForward";
        case Action::Clear:
            return "Clear";
        case Action::DeleteWord:
            return "DeleteWord";
        case Action::DeleteToEnd:
            return "DeleteToEnd";
        case Action::Left:
            return "Left";
        case Action::Right:
            return "Right";
        case Action::Home:
            return "Home";
        case Action::End:
            return "End";
        case Action::Up:
            return "Up";
        case Action::Down:
            return "Down";
        case Action::PageUp:
            return "PageUp";
        case Action::PageDown:
            return "PageDown";
        case Action::Choose:
            return "Choose";
        case Action::CloseWindow:
            return "CloseWindow";
        case Action::BringHere:
            return "BringHere";
        case Action::Leave:
            return "Leave";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // an Action added without a name here.
    return "?";
}

// Joins the keys in order, each followed by a blank: an insert of "ab" and then Left gives
// "Insert(ab) Left ". Text is written for Insert alone, so stray text on another action would not
// show in a comparison. No keys give an empty string.
std::string describe(const std::vector<Key>& keys) {
    std::string out;
    for (const Key& k : keys) {
        out += name_of(k.action);
        if (k.action == Action::Insert) {
            out += "(" + k.text + ")";
        }
        out += " ";
    }
    return out;
}

Key insert(std::string text) {
    return {Action::Insert, std::move(text)};
}
Key key(Action a) {
    return {a, {}};
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
struct KeyCase {
    const char* name;
    // Built from a string literal, which ends at its first zero byte: a case with a NUL inside
    // needs an explicit length.
    std::string bytes;
    std::vector<Key> keys;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in KeyCase's namespace.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name << ": the bytes " << tessaly::test::shown(c.bytes);
}

class WholeInput : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WholeInput, MeansTheseKeys) {
    KeyReader reader;
    const std::vector<Key> keys = reader.feed(GetParam().bytes);
    EXPECT_EQ(describe(keys), describe(GetParam().keys));
    // The right keys are not enough: a complete input must also leave nothing waiting for a
    // timeout.
    EXPECT_FALSE(reader.holds_partial());
}

// A literal is split where a hex escape meets a letter that is also a hex digit, since "\xffb"
// would read as one escape. Dropped bytes do not split text: "a", a bad byte and "b" make one
// Insert. ESC[200~ and ESC[201~ bracket a paste, in which an arrow's bytes lose only the escape
// and leave "[A". Typed text next to a paste joins its Insert, so "x" and that paste give "x[A".
INSTANTIATE_TEST_SUITE_P(
    Keys, WholeInput,
    ::testing::Values(
        KeyCase{"PrintableText", "fire fox", {insert("fire fox")}},
        KeyCase{"Utf8Text", "東京 é", {insert("東京 é")}},
        KeyCase{"BrokenBytesAreDropped", "a\xff" "b\x80" "c", {insert("abc")}},
        KeyCase{"OverlongFormIsDropped", "\xc0\xaf" "x", {insert("x")}},
        KeyCase{"SurrogateIsDropped", "\xed\xa0\x80" "x", {insert("x")}},
        KeyCase{"CharacterCutByAnother", "\xe6\x9d" "a", {insert("a")}},
        KeyCase{"EnterAsReturnAndAsNewline", "\r\n", {key(Action::Choose), key(Action::Choose)}},
        KeyCase{"BackspaceAsDelAndCtrlH", "\x7f\x08",
                {key(Action::DeleteBack), key(Action::DeleteBack)}},
        KeyCase{"CtrlUClearsCtrlWDeletesAWord", "\x15\x17",
                {key(Action::Clear), key(Action::DeleteWord)}},
        KeyCase{"CtrlPAndCtrlNMove", "\x10\x0e", {key(Action::Up), key(Action::Down)}},
        KeyCase{"CtrlCAndCtrlGLeave", "\x03\x07", {key(Action::Leave), key(Action::Leave)}},
        KeyCase{"ArrowsInNormalMode", "\x1b[A\x1b[B\x1b[C\x1b[D",
                {key(Action::Up), key(Action::Down), key(Action::Right), key(Action::Left)}},
        KeyCase{"ArrowsInApplicationMode", "\x1bOA\x1bOB\x1bOC\x1bOD",
                {key(Action::Up), key(Action::Down), key(Action::Right), key(Action::Left)}},
        KeyCase{"ArrowWithModifier", "\x1b[1;5C", {key(Action::Right)}},
        KeyCase{"HomeAndEndEveryWay", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                {key(Action::Home), key(Action::End), key(Action::Home), key(Action::End),
                 key(Action::Home), key(Action::End), key(Action::Home), key(Action::End)}},
        KeyCase{"PageUpPageDownDelete", "\x1b[5~\x1b[6~\x1b[3~",
                {key(Action::PageUp), key(Action::PageDown), key(Action::DeleteForward)}},
        // Shift-Delete as xterm, foot, kitty and tmux send it; Delete with
        // another modifier is still Delete.
        KeyCase{"ShiftDeleteClosesAWindow", "\x1b[3;2~\x1b[3;5~\x1b[3~",
                {key(Action::CloseWindow), key(Action::DeleteForward), key(Action::DeleteForward)}},
        KeyCase{"AltEnterBringsAWindowHere", "\x1b\r\r",
                {key(Action::BringHere), key(Action::Choose)}},
        KeyCase{"EscPressedTwice", "\x1b\x1b[A", {key(Action::Leave), key(Action::Up)}},
        KeyCase{"CtrlAAndCtrlEGoToTheEndsCtrlKDeletesToTheEnd", "\x01\x05\x0b",
                {key(Action::Home), key(Action::End), key(Action::DeleteToEnd)}},
        KeyCase{"UnusedKeysMeanNothing", "\t\x02\x1b[2~\x1b[Z\x1bx" "a", {insert("a")}},
        KeyCase{"APasteIsTextItsLineEndsNewlines", "\x1b[200~ki\rh\r\nt\n\x1b[201~",
                {insert("ki\nh\nt\n")}},
        KeyCase{"EnterInAPasteIsTextEnterAfterItChooses", "\x1b[200~\r\x1b[201~\r",
                {insert("\n"), key(Action::Choose)}},
        KeyCase{"APasteKeepsTabsAndDropsOtherControls",
                "\x1b[200~a\tb\x1b[Ac\x03\x7f\xc2\x9b" "d\x1b[201~", {insert("a\tb[Acd")}},
        KeyCase{"APasteDropsBrokenBytes", "\x1b[200~a\xff" "b\xe6\x9d" "c\x1b[201~", {insert("abc")}},
        KeyCase{"KeysAroundAPasteKeepTheirOrder", "x\x1b[200~\x1b[A\x1b[201~\x1b[Ay",
                {insert("x[A"), key(Action::Up), insert("y")}},
        KeyCase{"AnEmptyPasteIsNothing", "\x1b[200~\x1b[201~", {}},
        KeyCase{"TextAroundAKeyStaysInOrder", "ab\x1b[Dc",
                {insert("ab"), key(Action::Left), insert("c")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitInput, AnEscapeSequenceCutAnywhereIsOneKey) {
    const std::string up = "\x1b[5~";
    // Both parts are never empty: the four bytes are cut after 1, 2 and 3.
    for (std::size_t cut = 1; cut < up.size(); ++cut) {
        KeyReader reader;
        EXPECT_TRUE(reader.feed(up.substr(0, cut)).empty()) << "cut after " << cut;
        EXPECT_TRUE(reader.holds_partial());
        EXPECT_EQ(describe(reader.feed(up.substr(cut))), describe({key(Action::PageUp)}))
            << "cut after " << cut;
    }
}

TEST(SplitInput, ACharacterCutAnywhereIsOneCharacter) {
    const std::string emoji = "\xf0\x9f\x98\x80";
    for (std::size_t cut = 1; cut < emoji.size(); ++cut) {
        KeyReader reader;
        // A valid start of a character must be held, not dropped as broken bytes.
        EXPECT_TRUE(reader.feed(emoji.substr(0, cut)).empty());
        EXPECT_EQ(describe(reader.feed(emoji.substr(cut))), describe({insert(emoji)}));
    }
}

TEST(SplitInput, ALoneEscapeIsEscOnceTheWaitIsOver) {
    KeyReader reader;
    // One escape byte may be Esc or the start of a sequence, so no key is reported until expire()
    // settles it.
    EXPECT_TRUE(reader.feed("\x1b").empty());
    EXPECT_TRUE(reader.holds_partial());
    EXPECT_EQ(describe(reader.expire()), describe({key(Action::Leave)}));
    EXPECT_FALSE(reader.holds_partial());
}

TEST(SplitInput, APasteCutAnywhereIsOneInsert) {
    const std::string paste = "\x1b[200~fire\rfox\x1b[201~";
    for (std::size_t cut = 1; cut < paste.size(); ++cut) {
        KeyReader reader;
        std::vector<Key> keys = reader.feed(paste.substr(0, cut));
        // Keys of both feeds are gathered before comparing, so a paste handed out in pieces would
        // show as two Inserts and fail.
        for (const Key& k : reader.feed(paste.substr(cut))) {
            keys.push_back(k);
        }
        EXPECT_EQ(describe(keys), describe({insert("fire\nfox")})) << "cut after " << cut;
    }
}

// Inside a paste an escape byte is the paste's own: no wait makes it Esc.
TEST(SplitInput, APasteWaitsForItsEnd) {
    KeyReader reader;
    EXPECT_TRUE(reader.feed("\x1b[200~ab\x1b").empty());
    // The reader holds "ab" and an escape here, yet reports no partial, as a timeout has nothing
    // to settle inside a paste.
    EXPECT_FALSE(reader.holds_partial());
    EXPECT_TRUE(reader.expire().empty());
    // The earlier escape is now followed by another, so it did not begin the end marker and is
    // missing from the text expected below.
    EXPECT_TRUE(reader.feed("\x1b[201").empty());
    // The "~" completes the marker. The escape after it lies outside the paste and waits like any
    // lone one.
    EXPECT_EQ(describe(reader.feed("~\x1b")), describe({insert("ab")}));
    EXPECT_TRUE(reader.holds_partial());
    EXPECT_EQ(describe(reader.expire()), describe({key(Action::Leave)}));
}

TEST(SplitInput, AMebibytePasteInTerminalSizedReadsIsOneInsert) {
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i) {
        text += "line " + std::to_string(i) + " \xe6\x9d\xb1\r";
    }
    const std::string bytes = "\x1b[200~" + text + "\x1b[201~\x1b[B";
    KeyReader reader;
    std::vector<Key> keys;
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
        // The view avoids copying each chunk, and substr() shortens the last one to what is left.
        for (Key& k : reader.feed(std::string_view(bytes).substr(at, 4096))) {
            keys.push_back(std::move(k));
        }
    }
    ASSERT_EQ(keys.size(), 2u);
    std::string expected = text;
    // No '\r' in the text stands before a '\n', so replacing one for one matches the reader's line
    // ends.
    std::replace(expected.begin(), expected.end(), '\r', '\n');
    EXPECT_EQ(keys[0].action, Action::Insert);
    // Compared as a bool so that a failure does not print two strings of a mebibyte each.
    EXPECT_TRUE(keys[0].text == expected) << "the paste's text differs";
    EXPECT_EQ(keys[1].action, Action::Down);
}

TEST(SplitInput, APasteKeepsItsFirstSixteenMebibytes) {
    // 1000 bytes more than the 16,777,216 that are kept.
    const std::string text((16u << 20) + 1000, 'a');
    KeyReader reader;
    const std::vector<Key> keys = reader.feed("\x1b[200~" + text + "\x1b[201~b");
    ASSERT_EQ(keys.size(), 1u);
    // The surplus is dropped but the end marker still counts, so "b" is typed text joined to the
    // same Insert: 16,777,217 bytes.
    EXPECT_EQ(keys[0].text.size(), (16u << 20) + 1) << "16 MiB of the paste, then the key after it";
    EXPECT_EQ(keys[0].text.back(), 'b');
}

TEST(SplitInput, AnUnfinishedSequenceIsDroppedWhenTheWaitIsOver) {
    KeyReader reader;
    EXPECT_TRUE(reader.feed("\x1b[1;").empty());
    // Unlike a lone escape, a sequence already begun does not turn into Leave.
    EXPECT_TRUE(reader.expire().empty());
    // Had the held bytes survived, "a" would have ended that sequence instead of arriving as text.
    EXPECT_EQ(describe(reader.feed("a")), describe({insert("a")}));
}

}  // namespace
}  // namespace tessaly::pick
