// Today's replies, read for what the plugin uses: text that is not UTF-8
// inside strings is mended, keys nobody reads may be missing, repeated or of
// any type, a window without what a row needs is left out, and only a reply
// that is not JSON is refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compositor/windows/utf8_mend.hpp"
#include "compositor/windows/window_list.hpp"
#include "support/readable.hpp"

namespace tessaly::compositor {
namespace {

// U+FFFD as UTF-8.
const std::string FFFD = "\xef\xbf\xbd";

// A window object holding the four fields a row needs, then `rest` (JSON
// members, each with its leading comma).
std::string window(const std::string& title, const std::string& rest = "",
                   const std::string& pid = "7", const std::string& cls = "\"xterm\"") {
    // `cls` and `pid` are pasted as raw JSON, which lets a case write null for the class or a
    // quoted pid. `title` goes between quotes as it is, so a case must escape it as JSON does, or
    // leave it broken on purpose.
    return "{\"address\": \"0x1\", \"class\": " + cls + ", \"title\": \"" + title +
           "\", \"pid\": " + pid + rest + "}";
}

std::string list(const std::vector<std::string>& windows) {
    std::string out = "[";
    for (const std::string& w : windows) {
        // `out` holds more than the opening bracket from the second window on, so the comma goes
        // before every window but the first.
        out += (out.size() > 1 ? ",\n" : "\n") + w;
    }
    return out + "\n]";
}

// The part of a window the cases compare. The address is not in it, though a window without one is
// left out.
struct Listed {
    std::string class_;
    std::string title;
    std::int32_t pid;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type.
void PrintTo(const Listed& l, std::ostream* os) {
    *os << "{" << test::shown(l.class_) << ", " << test::shown(l.title) << ", " << l.pid << "}";
}

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Case {
    std::string name;
    std::string reply;
    // None: refused with JsonParse.
    std::optional<std::vector<Listed>> listed;
    std::size_t left_out = 0;
    // The needed key that was missing or unusable in the first window left out; it stays empty
    // when `left_out` is 0.
    std::string left_out_field = {};
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ": " << test::shown(c.reply, 200);
}

// Not the same as an empty vector, which stands for a reply that is accepted though no window in
// it is listed.
const std::optional<std::vector<Listed>> REFUSED = std::nullopt;

// "xterm" and 7 repeat the defaults of window(), so one("t") is what list({window("t")}) must
// give.
std::vector<Listed> one(const std::string& title, std::int32_t pid = 7) {
    return {{"xterm", title, pid}};
}

// How many U+FFFD a broken sequence gives depends on how far it could still have become valid. F0
// 9F 98 begins a real four-byte sequence, so its three bytes give one. E0 must be followed by A0
// to BF, ED by 80 to 9F and F4 by 80 to 8F, so in E0 80 AF, ED A0 80 and F4 90 80 80 the lead
// stands alone and each byte gives its own.
std::vector<Case> cases() {
    return {
        // Text that is not UTF-8, one U+FFFD per maximal invalid subpart.
        {"Latin1LetterInATitle", list({window("caf\xe9")}), one("caf" + FFFD)},
        {"LoneContinuationByte", list({window("a\x80z")}), one("a" + FFFD + "z")},
        {"TruncatedFourByteSequence", list({window("\xf0\x9f\x98z")}), one(FFFD + "z")},
        {"InvalidBytesAtTheEndOfAString", list({window("ab\xe2\x82")}), one("ab" + FFFD)},
        {"LeadThatNothingMayFollowSoEachByteCounts", list({window("\xe0\x80\xaf")}),
         one(FFFD + FFFD + FFFD)},
        {"EncodedSurrogate", list({window("\xed\xa0\x80")}), one(FFFD + FFFD + FFFD)},
        {"AboveTheLastCodePoint", list({window("\xf4\x90\x80\x80")}),
         one(FFFD + FFFD + FFFD + FFFD)},
        // Escapes of half a surrogate pair, which no UTF-8 text holds: one
        // U+FFFD each; a whole pair stands for its code point.
        {"LoneHighSurrogateEscape", list({window("a\\ud800b")}), one("a" + FFFD + "b")},
        {"LowThenHighSurrogateEscapes", list({window("\\udc00\\uD800")}), one(FFFD + FFFD)},
        {"HighSurrogateEscapeBeforeAnotherEscape", list({window("\\ud800\\u0041")}),
         one(FFFD + "A")},
        {"SurrogatePairEscape", list({window("\\ud83d\\ude00")}), one("\xf0\x9f\x98\x80")},
        {"EscapedBackslashBeforeU", list({window("\\\\ud800")}), one("\\ud800")},
        {"LoneSurrogateEscapeAndALatin1Letter", list({window("\\udfff\xe9")}), one(FFFD + FFFD)},
        {"BytesThatNeverStartASequence", list({window("\xc0\xc1\xf5\xff")}),
         one(FFFD + FFFD + FFFD + FFFD)},
        {"InvalidByteBesideEscapes", list({window("\\\"\xe9\\\\\xe9")}),
         one("\"" + FFFD + "\\" + FFFD)},
        {"ValidTextBesideInvalidIsKept", list({window("\xe6\x9d\xb1\xe9\xe4\xba\xac")}),
         one("\xe6\x9d\xb1" + FFFD + "\xe4\xba\xac")},
        {"InvalidByteInAnUnreadValueLeavesTheWindowListed",
         list({window("t", ", \"initialTitle\": \"caf\xe9\"")}), one("t")},
        {"InvalidByteOutsideEveryString", list({window("t", ", \"at\": [1, 2]\xe9")}), REFUSED},
        {"InvalidByteBeforeTheList", "\xe9" + list({window("t")}), REFUSED},
        // Keys nobody reads.
        {"OnlyTheFourNeededKeys", list({window("t")}), one("t")},
        {"PositionBeyondSixteenBits", list({window("t", ", \"at\": [40000, 120]")}), one("t")},
        {"FloatingWrittenAsAnInteger", list({window("t", ", \"floating\": 0")}), one("t")},
        {"UnreadKeyRepeated", list({window("t", ", \"pinned\": true, \"pinned\": 1")}), one("t")},
        {"UnreadValuesOfEveryType",
         list({window("t",
                      ", \"size\": null, \"grouped\": {\"a\": [1, 2.5e3]}, \"monitor\": "
                      "-1.5, \"fullscreen\": \"yes\", \"mapped\": [[]], \"hidden\": {}")}),
         one("t")},
        {"IntegerBeyondSixtyFourBits",
         list({window("t", ", \"monitor\": 123456789012345678901234")}), one("t")},
        {"WorkspaceWithoutId",
         list({window("t",
                      ", \"workspace\": {\"address\": \"mail\", \"type\": \"normal\", "
                      "\"name\": \"mail\"}")}),
         one("t")},
        {"WorkspaceOfAnyType", list({window("t", ", \"workspace\": 3")}), one("t")},
        // Needed keys.
        {"NeededKeysInAnyOrder",
         list({"{\"pid\": -1, \"title\": \"t\", \"address\": \"0x2\", \"class\": \"c\"}"}),
         std::vector<Listed>{{"c", "t", -1}}},
        {"NeededKeyRepeatedTheLastCounts", list({window("first", ", \"title\": \"last\"")}),
         one("last")},
        {"PidOfThirtyTwoBitsLowest", list({window("t", "", "-2147483648")}), one("t", INT32_MIN)},
        {"WindowWithoutClassIsLeftOutTheOthersListed",
         list({window("a"), "{\"address\": \"0x2\", \"title\": \"b\", \"pid\": 8}", window("c")}),
         std::vector<Listed>{{"xterm", "a", 7}, {"xterm", "c", 7}}, 1, "class"},
        {"ClassOfTheWrongType", list({window("t", "", "7", "null")}), std::vector<Listed>{}, 1,
         "class"},
        {"PidWrittenAsAString", list({window("t", "", "\"7\"")}), std::vector<Listed>{}, 1, "pid"},
        {"PidWithAFraction", list({window("t", "", "7.5")}), std::vector<Listed>{}, 1, "pid"},
        {"PidBeyondThirtyTwoBits", list({window("t", "", "4294967296")}), std::vector<Listed>{}, 1,
         "pid"},
        {"EveryWindowLeftOutNamesTheFirstOnesField",
         list({"{\"class\": \"c\", \"title\": \"t\", \"pid\": 1}", "{\"address\": \"0x1\"}"}),
         std::vector<Listed>{}, 2, "address"},
        {"ArrayFormReadByPosition",
         list({R"(["0x1", [0, 0], [10, 10], [1, "1"], false, 2, 1, 0, "c", "xterm", "t", "t", 7,)"
               R"( false, false, [], true, "0x0"])"}),
         one("t")},
        {"EscapesInOneWindowPlainTextInTheNext",
         list({window("a\\\"b", ", \"x\": \"\\\\\""), window("plain", "", "7", "\"\\u0078term\""),
               "{\"address\": \"0x1\", \"cl\\u0061ss\": \"xterm\", \"title\": \"c\", \"pid\": 7}",
               window("last")}),
         std::vector<Listed>{
             {"xterm", "a\"b", 7}, {"xterm", "plain", 7}, {"xterm", "c", 7}, {"xterm", "last", 7}}},
        {"PidAtTheEdgesOfSixtyFourBits",
         list({window("a", "", "-9223372036854775808"), window("b", "", "18446744073709551615")}),
         std::vector<Listed>{}, 2, "pid"},
        {"ValuesWithSpaceAroundThem",
         list({"{\"address\" : \"0x1\" ,\"class\":\"xterm\"\n, \"title\":  \"t\"\t, \"pid\" :7 ,"
               " \"at\": [ 1 ,2 ] }"}),
         one("t")},
        // Not JSON, or not a list of windows.
        {"SyntaxErrorInAnUnreadValue", list({window("t", ", \"floating\": tru")}), REFUSED},
        {"NumberThatIsNoJson", list({window("t", ", \"monitor\": 01")}), REFUSED},
        {"NeededNumberThatIsNoJson", list({window("t", "", "-07")}), REFUSED},
        {"LiteralRunningIntoALetter", list({window("t", ", \"pinned\": falsey")}), REFUSED},
        {"NumberArrayMissingAComma", list({window("t", ", \"at\": [1 2]")}), REFUSED},
        {"BadEscapeInAnUnreadKey", list({window("t", ", \"a\\x\": 1")}), REFUSED},
        {"BadEscapeInANeededText", list({window("t\\q")}), REFUSED},
        {"TextAfterTheList", list({window("t")}) + " x", REFUSED},
        {"ListCutShort", list({window("t")}).substr(0, 20), REFUSED},
        {"AWindowThatIsNoObject", list({window("t"), "42"}), REFUSED},
        {"NotAList", window("t"), REFUSED},
        {"EmptyList", "[]", std::vector<Listed>{}},
    };
}

// Empty, as it only ties the suite to its parameter type.
class TodaysReply : public ::testing::TestWithParam<Case> {};

TEST_P(TodaysReply, ListsEveryWindowARowCanBeMadeOf) {
    const Case& c = GetParam();
    auto parsed = parse_window_list(c.reply, WindowSchema::Current);
    if (!c.listed) {
        // GoogleTest evaluates what is streamed only when the assertion fails, so value() is
        // reached only when there is a list, and error() further down only when there is an error.
        ASSERT_FALSE(parsed.ok()) << "listed " << parsed.value().size();
        EXPECT_EQ(parsed.error().kind, CompositorErrorKind::JsonParse) << parsed.error().debug();
        return;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    std::vector<Listed> listed;
    // next_view() moves through the list and returns null after the last window. Windows left out
    // are not handed over, so they show up only in the two checks after the comparison.
    while (const WindowView* w = parsed.value().next_view()) {
        listed.push_back({std::string(w->class_), std::string(w->title), w->pid});
    }
    EXPECT_EQ(listed, *c.listed);
    // Checked for every accepted reply: with the defaults of Case, one that lists all its windows
    // must report a count of 0 and no field.
    EXPECT_EQ(parsed.value().left_out(), c.left_out);
    EXPECT_EQ(parsed.value().first_left_out_field(), c.left_out_field);
}

INSTANTIATE_TEST_SUITE_P(Cases, TodaysReply, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// What else a window is read for, where it is usable, and what it is when not.
struct Extra {
    std::string name;
    std::string members;
    // Empty when the key is missing or its value is no integer of 64 bits. A negative number is a
    // value like any other, so -1 does not mean absent.
    std::optional<std::int64_t> focus_history;
    // Tells a workspace without a usable id from one whose id is 0, since `workspace_id` is 0 in
    // the first case too.
    bool has_workspace_id;
    std::int32_t workspace_id;
    std::string workspace_name;
};

void PrintTo(const Extra& e, std::ostream* os) {
    *os << e.name;
}

class TodaysWindowExtras : public ::testing::TestWithParam<Extra> {};

TEST_P(TodaysWindowExtras, AreReadWhereUsableAndNeverCostTheWindow) {
    const Extra& e = GetParam();
    auto parsed = parse_window_list(list({window("t", e.members)}), WindowSchema::Current);
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    const WindowView* w = parsed.value().next_view();
    // Stops here if the window was left out, since the checks below read through the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->focus_history_id, e.focus_history);
    EXPECT_EQ(w->workspace.has_id, e.has_workspace_id);
    EXPECT_EQ(w->workspace.id, e.workspace_id);
    EXPECT_EQ(w->workspace.name, e.workspace_name);
}

const std::optional<std::int64_t> NONE = std::nullopt;

// Id and name are judged apart: 2147483648 is one more than 32 signed bits hold, so the id is
// dropped while the name "big" stays. A repeated workspace replaces the earlier one whole: after
// {"id": 1, "name": "a"} and then {"name": "b"}, no id is left over from the first. The focus
// history has 64 bits, so 4294967296 is kept and 18446744073709551616 (2^64) is not; 1.0 is
// dropped because it is written with a fraction.
INSTANTIATE_TEST_SUITE_P(
    Cases, TodaysWindowExtras,
    ::testing::Values(
        Extra{"NeitherWritten", "", NONE, false, 0, ""},
        Extra{"NumberedWorkspace",
              ", \"workspace\": {\"address\": \"1\", \"id\": 1, \"type\": \"normal\", "
              "\"name\": \"1\"}, \"focusHistoryID\": 0",
              0, true, 1, "1"},
        Extra{"NamedWorkspaceWithoutId",
              ", \"workspace\": {\"address\": \"mail\", \"name\": \"mail\"}, \"focusHistoryID\": 3",
              3, false, 0, "mail"},
        Extra{"SpecialWorkspace", ", \"workspace\": {\"id\": -98, \"name\": \"special:term\"}",
              NONE, true, -98, "special:term"},
        Extra{"WorkspaceAsAnArray", ", \"workspace\": [4, \"four\"]", NONE, true, 4, "four"},
        Extra{"WorkspaceIdBeyondThirtyTwoBits",
              ", \"workspace\": {\"id\": 2147483648, \"name\": \"big\"}", NONE, false, 0, "big"},
        Extra{"WorkspaceOfTheWrongTypes", ", \"workspace\": {\"id\": \"1\", \"name\": 1}", NONE,
              false, 0, ""},
        Extra{"WorkspaceRepeatedTheLastCounts",
              ", \"workspace\": {\"id\": 1, \"name\": \"a\"}, \"workspace\": {\"name\": \"b\"}",
              NONE, false, 0, "b"},
        Extra{"FocusHistoryNegative", ", \"focusHistoryID\": -1", -1, false, 0, ""},
        Extra{"FocusHistoryBeyondThirtyTwoBits", ", \"focusHistoryID\": 4294967296",
              std::int64_t{4294967296}, false, 0, ""},
        Extra{"FocusHistoryBeyondSixtyFourBits", ", \"focusHistoryID\": 18446744073709551616", NONE,
              false, 0, ""},
        Extra{"FocusHistoryWithAFraction", ", \"focusHistoryID\": 1.0", NONE, false, 0, ""},
        Extra{"FocusHistoryAString", ", \"focusHistoryID\": \"1\"", NONE, false, 0, ""},
        Extra{"FocusHistoryRepeatedTheLastCounts", ", \"focusHistoryID\": 1, \"focusHistoryID\": 2",
              2, false, 0, ""}),
    [](const auto& info) { return info.param.name; });

TEST(TodaysReplyFailure, IsPlacedInTheReplyAsReceivedNotAsMended) {
    // Two Latin-1 letters grow by two bytes each once mended; the syntax
    // error after them is still reported at its column in what was sent.
    const std::string reply = "[{\"title\": \"\xe9\xe9\", \"pid\": 1 2}]";
    auto parsed = parse_window_list(reply, WindowSchema::Current);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().line, 1u);
    // The offset counts from 0 and the column from 1. find() gives 25, the space before the stray
    // 2, so the offset is 26 and the column 27; in the mended text the same 2 stands at offset 30.
    EXPECT_EQ(parsed.error().column, reply.find(" 2") + 2) << parsed.error().debug();
    EXPECT_EQ(parsed.error().offset, reply.find(" 2") + 1);
}

TEST(Utf8Mend, OffsetsOfTheMendedTextLeadBackToTheReply) {
    // The first repair turns one byte into three and the second three bytes into three, so the
    // shift is 2 from the first repair on: "z" stands at 6 in the mended text and at 4 in the
    // reply, "ok" at 18 and at 16.
    const std::string reply = "[\"a\xe9z\", \"\xf0\x9f\x98\", \"ok\"]";
    auto mended = mend_strings(reply, 0);
    ASSERT_TRUE(mended.ok());
    EXPECT_EQ(mended.value().text, "[\"a" + FFFD + "z\", \"" + FFFD + "\", \"ok\"]");
    const std::string& text = mended.value().text;
    // Each piece must first occur at the same place in both texts, or the two find() calls would
    // compare different spots.
    for (const char* piece : {"[", "z", "\", \"", "ok"}) {
        EXPECT_EQ(mended.value().received_offset(text.find(piece)), reply.find(piece)) << piece;
    }
    auto outside = mend_strings("[1, \xe9]", 0);
    ASSERT_FALSE(outside.ok());
    // A byte that is not UTF-8 outside every string cannot be mended, and the error is its offset,
    // counted from 0: the E9 comes after the four bytes of "[1, ".
    EXPECT_EQ(outside.error(), 4u);
}

// The strict reader keeps "focusHistoryID" too, as a key outside the record:
// any value of it passes there.
TEST(StrictReplyFocusHistory, IsKeptWhenAnIntegerAndNeverFailsTheList) {
    // Left without its closing brace, so that each row can add members before the "}" is put on.
    const std::string strict_window =
        R"({"address": "0x1", "at": [0, 0], "size": [1, 1], "workspace": {"id": 1, "name": "1"},)"
        R"( "floating": false, "fullscreen": false, "fullscreenMode": 0, "monitor": 0,)"
        R"( "initialClass": "c", "class": "c", "initialTitle": "t", "title": "t", "pid": 1,)"
        R"( "xwayland": false, "pinned": false, "grouped": [], "mapped": true)";
    // Only a number written as an integer and fitting 64 signed bits is kept. 4e0 equals 4 but is
    // written with an exponent, and 9223372036854775808 is one past the highest, so both read as
    // absent. As in the other reader, the last of two counts.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> table = {
        {"", std::nullopt},
        {", \"focusHistoryID\": 4", 4},
        {", \"focusHistoryID\": -2", -2},
        {", \"focusHistoryID\": \"4\"", std::nullopt},
        {", \"focusHistoryID\": [4]", std::nullopt},
        {", \"focusHistoryID\": 4e0", std::nullopt},
        {", \"focusHistoryID\": -9223372036854775808", INT64_MIN},
        {", \"focusHistoryID\": 9223372036854775807", INT64_MAX},
        {", \"focusHistoryID\": 9223372036854775808", std::nullopt},
        {", \"focusHistoryID\": 123456789012345678901", std::nullopt},
        {", \"focusHistoryID\": 1, \"focusHistoryID\": 5", 5},
    };
    for (const auto& [members, expected] : table) {
        // No schema is passed, so this runs the reader that parse_window_list takes by default.
        auto parsed = parse_window_list("[" + strict_window + members + "}]");
        ASSERT_TRUE(parsed.ok()) << members << ": " << parsed.error().debug();
        const WindowView* w = parsed.value().next_view();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->focus_history_id, expected) << members;
        EXPECT_TRUE(w->workspace.has_id);
    }
    // Passing any value still means any JSON value: 01 is no JSON number, so the whole list is
    // refused.
    auto malformed = parse_window_list("[" + strict_window + ", \"focusHistoryID\": 01}]");
    EXPECT_FALSE(malformed.ok());
}

}  // namespace
}  // namespace tessaly::compositor
