// The two ways a reply is read: strictly, every rule of the table, at /tmp;
// for what the plugin uses in today's replies, where "fullscreen" is an
// integer, "fullscreenMode" is gone, and neither is read.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compositor/windows/window_list.hpp"

namespace tessaly::compositor {
namespace {

// A window as the release that serves the /tmp socket writes it, with
// "fullscreen" and "fullscreenMode" given as JSON text (empty: the key is
// left out), and `before` placed ahead of every other key.
std::string window(const std::string& fullscreen, const std::string& mode,
                   const std::string& before = "") {
    // `before` goes in straight after the brace, so it must bring its own trailing comma.
    // `"fullscreen": 1, ` with a `fullscreen` of `2` gives a window that holds the key twice, 1
    // first and 2 later.
    std::string out = "{" + before;
    out += R"("address": "0x1", "at": [0, 0], "size": [10, 10],)"
           R"( "workspace": {"id": 1, "name": "1"}, "floating": false,)";
    if (!fullscreen.empty()) {
        // The text is pasted unquoted, so the caller picks the JSON type: `2` makes an integer,
        // `"2"` with its quotes a string, and `01` a reply that is no JSON at all.
        out += " \"fullscreen\": " + fullscreen + ",";
    }
    if (!mode.empty()) {
        out += " \"fullscreenMode\": " + mode + ",";
    }
    // No "swallowing" key is written, yet BooleanWithMode expects the strict way to accept this
    // window, so that key may be absent from the object form.
    out += R"( "monitor": 0, "initialClass": "c", "class": "c", "initialTitle": "t",)"
           R"( "title": "t", "pid": 7, "xwayland": false, "pinned": false, "grouped": [],)"
           R"( "mapped": true})";
    return out;
}

std::string list(const std::vector<std::string>& windows) {
    std::string out = "[";
    for (const std::string& w : windows) {
        // A size above 1 means a window already follows the bracket, so the first one gets no
        // comma; no windows at all gives `[]`.
        out += (out.size() > 1 ? "," : "") + w;
    }
    return out + "]";
}

// What a window's two fullscreen fields were read as.
struct Fullscreen {
    bool fullscreen;
    int mode;
    // Comparing two outcomes with EXPECT_EQ goes through the optional and the vector down to this
    // operator.
    bool operator==(const Fullscreen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; a failed comparison then shows `{true, 1}` instead of raw bytes.
void PrintTo(const Fullscreen& f, std::ostream* os) {
    *os << "{" << (f.fullscreen ? "true" : "false") << ", " << f.mode << "}";
}

// None: the list is refused with JsonParse.
using Outcome = std::optional<std::vector<Fullscreen>>;
// Not the same as an empty vector, which would stand for a list that was accepted and held no
// windows.
const Outcome REFUSED = std::nullopt;
// Today's way refuses only a reply that is not JSON.
constexpr std::size_t REFUSED_TODAY = static_cast<std::size_t>(-1);

// Counts the windows the list kept, so one that was left out lowers the number without making the
// reply refused: a lone window that is too short gives 0, not REFUSED_TODAY.
std::size_t listed_today(const std::string& reply) {
    auto parsed = parse_window_list(reply, WindowSchema::Current);
    if (!parsed.ok()) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
        // compiles only in a function returning void.
        EXPECT_EQ(parsed.error().kind, CompositorErrorKind::JsonParse);
        return REFUSED_TODAY;
    }
    return parsed.value().size();
}

Outcome read(const std::string& reply, WindowSchema schema) {
    auto parsed = parse_window_list(reply, schema);
    if (!parsed.ok()) {
        EXPECT_EQ(parsed.error().kind, CompositorErrorKind::JsonParse);
        return REFUSED;
    }
    std::vector<Fullscreen> out;
    // Takes the windows out in reply order until next() comes back empty, so the order of the
    // expected values matters.
    while (auto w = parsed.value().next()) {
        out.push_back({w->fullscreen, w->fullscreen_mode});
    }
    return out;
}

// One reply with what each of the two ways must make of it. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct Case {
    std::string name;
    std::string reply;
    Outcome classic;
    // How many windows today's way lists.
    std::size_t listed_today;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The array form: the 18 values in the order of the table.
std::string array_window(const std::string& fullscreen, const std::string& mode) {
    // Position alone tells the values apart: `fullscreen` is the sixth and `mode` the seventh. The
    // last, "0x0", has to be written here to reach eighteen.
    return R"(["0x1", [0, 0], [10, 10], [1, "1"], false, )" + fullscreen + ", " + mode +
           R"(, 0, "c", "c", "t", "t", 7, false, false, [], true, "0x0"])";
}

std::vector<Case> cases() {
    // The strict way accepts just the two replies where a boolean comes with an integer mode; one
    // bad window refuses its whole list, as in BothFormsInOneList, where today's way still lists
    // all 3. The pairs 127 and 128, -128 and -129 show that neither the type nor the range of an
    // unread value matters today. `01` and `ture` are refused even so, since an unread value must
    // still be JSON.
    return {
        {"BooleanWithMode", list({window("true", "1")}), {{{true, 1}}}, 1},
        {"IntegerWithoutMode", list({window("2", "")}), REFUSED, 1},
        {"IntegerZeroWithoutMode", list({window("0", "")}), REFUSED, 1},
        {"IntegerBesideMode", list({window("3", "1")}), REFUSED, 1},
        {"IntegerAfterMode", list({window("", "", R"("fullscreenMode": 1, "fullscreen": 2, )")}),
         REFUSED, 1},
        {"BooleanWithoutMode", list({window("true", "")}), REFUSED, 1},
        {"IntegerLowestOfEightBits", list({window("-128", "")}), REFUSED, 1},
        {"IntegerHighestOfEightBits", list({window("127", "")}), REFUSED, 1},
        {"IntegerAboveEightBits", list({window("128", "")}), REFUSED, 1},
        {"IntegerBelowEightBits", list({window("-129", "")}), REFUSED, 1},
        {"NumberWithFraction", list({window("1.0", "")}), REFUSED, 1},
        {"NumberWithExponent", list({window("1e0", "")}), REFUSED, 1},
        {"String", list({window("\"2\"", "")}), REFUSED, 1},
        {"Null", list({window("null", "")}), REFUSED, 1},
        {"MissingEntirely", list({window("", "0")}), REFUSED, 1},
        {"Repeated", list({window("2", "", R"("fullscreen": 1, )")}), REFUSED, 1},
        {"ModeOutOfRangeBesideInteger", list({window("2", "200")}), REFUSED, 1},
        {"ModeNotAnInteger", list({window("2", "true")}), REFUSED, 1},
        {"BothFormsInOneList", list({window("true", "2"), window("1", ""), window("false", "")}),
         REFUSED, 3},
        {"ArrayFormWithInteger", list({array_window("2", "1")}), REFUSED, 1},
        {"ArrayFormWithBoolean", list({array_window("false", "0")}), {{{false, 0}}}, 1},
        // Too short to hold a class, a title and a pid: left out, not refused.
        {"ArrayFormStillNeedsEighteenValues", "[[\"0x1\", [0, 0], [10, 10], [1, \"1\"], false, 2]]",
         REFUSED, 0},
        {"NumberThatIsNoJson", list({window("01", "")}), REFUSED, REFUSED_TODAY},
        {"LiteralThatIsNoJson", list({window("ture", "")}), REFUSED, REFUSED_TODAY},
    };
}

class WindowSchemas : public ::testing::TestWithParam<Case> {};

TEST_P(WindowSchemas, StrictWayChecksFullscreenTodaysLeavesItUnread) {
    const Case& c = GetParam();
    // Each way parses the reply afresh, so draining the list here takes nothing from the count
    // below.
    EXPECT_EQ(read(c.reply, WindowSchema::Classic), c.classic) << c.reply;
    EXPECT_EQ(listed_today(c.reply), c.listed_today) << c.reply;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSchemas, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Two windows exactly as a current release prints them: `[{` ... `},{` ... `}]`,
// members indented by four spaces, every key it writes in its order.
const std::string CURRENT_RELEASE = R"([{
    "address": "0x55d4a6e0b9c0",
    "mapped": true,
    "hidden": false,
    "visible": true,
    "acceptsInput": true,
    "at": [12, 46],
    "size": [1896, 1022],
    "workspace": {
        "id": 2,
        "name": "2"
    },
    "floating": false,
    "monitor": 0,
    "class": "firefox",
    "title": "Inbox \u0007 Mail",
    "initialClass": "firefox",
    "initialTitle": "Mozilla Firefox",
    "pid": 2202,
    "xwayland": false,
    "pinned": false,
    "pinFullscreened": false,
    "fullscreen": 2,
    "fullscreenClient": 0,
    "fullscreenHandler": "",
    "allowedOverFullscreen": false,
    "grouped": ["0x55d4a6e0b9c0", "0x55d4a6f13a80"],
    "tags": ["work", "mail"],
    "swallowing": "0x0",
    "focusHistoryID": 0,
    "inhibitingIdle": false,
    "xdgTag": "",
    "xdgDescription": "",
    "contentType": "none",
    "tearingHint": false,
    "stableId": "18a3f2c"
},{
    "address": "0x55d4a6f13a80",
    "mapped": false,
    "hidden": true,
    "visible": false,
    "acceptsInput": false,
    "at": [0, 0],
    "size": [0, 0],
    "workspace": {
        "id": -1,
        "name": ""
    },
    "floating": true,
    "monitor": -1,
    "class": "",
    "title": "",
    "initialClass": "",
    "initialTitle": "",
    "pid": -1,
    "xwayland": true,
    "pinned": false,
    "pinFullscreened": false,
    "fullscreen": 0,
    "fullscreenClient": 0,
    "fullscreenHandler": "none",
    "allowedOverFullscreen": false,
    "grouped": [],
    "tags": [],
    "swallowing": "0x0",
    "focusHistoryID": 5,
    "inhibitingIdle": false,
    "xdgTag": "",
    "xdgDescription": "",
    "contentType": "none",
    "tearingHint": false,
    "stableId": "1c0"
}])";

TEST(CurrentRelease, WindowsAreReadForWhatThePluginUsesAndRefusedByTheStrictWay) {
    auto older = parse_window_list(CURRENT_RELEASE, WindowSchema::Classic);
    ASSERT_FALSE(older.ok());
    // The quotes are part of what is searched for, so a message naming only "fullscreenClient" or
    // "fullscreenMode" would not match.
    EXPECT_NE(older.error().detail.find("\"fullscreen\""), std::string::npos)
        << older.error().debug();

    auto parsed = parse_window_list(CURRENT_RELEASE, WindowSchema::Current);
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    ASSERT_EQ(parsed.value().size(), 2u);
    // The second window has an empty class, an empty title and a pid of -1, and is unmapped; none
    // of that may cause it to be left out.
    EXPECT_EQ(parsed.value().left_out(), 0u);
    const WindowView* first = parsed.value().next_view();
    // Both views are held at once: taking the second must leave the first readable, as the checks
    // below rely on it.
    const WindowView* second = parsed.value().next_view();
    ASSERT_TRUE(first && second);

    EXPECT_EQ(first->address, "0x55d4a6e0b9c0");
    EXPECT_EQ(first->class_, "firefox");
    EXPECT_EQ(first->title, "Inbox \a Mail");
    EXPECT_EQ(first->pid, 2202);
    EXPECT_EQ(first->workspace.id, 2);
    EXPECT_TRUE(first->workspace.has_id);
    EXPECT_EQ(first->workspace.name, "2");
    // An optional holding 0 differs from an empty one, so a key that is present with the value 0
    // must not be taken for a missing key.
    EXPECT_EQ(first->focus_history_id, std::optional<std::int64_t>(0));
    // What nobody uses is left unread.
    EXPECT_FALSE(first->fullscreen);
    // The reply gives [12, 46] here and two addresses under "grouped", so the zeros and the empty
    // group show that neither was read.
    EXPECT_EQ(first->at, (std::array<std::int16_t, 2>{0, 0}));
    EXPECT_EQ(parsed.value().grouped(*first).size(), 0u);

    EXPECT_EQ(second->address, "0x55d4a6f13a80");
    EXPECT_EQ(second->class_, "");
    EXPECT_EQ(second->title, "");
    EXPECT_EQ(second->pid, -1);
    // Negative ids and empty names come through as written rather than being treated as absent.
    EXPECT_EQ(second->workspace.id, -1);
    EXPECT_EQ(second->workspace.name, "");
    EXPECT_EQ(second->focus_history_id, std::optional<std::int64_t>(5));
}

}  // namespace
}  // namespace tessaly::compositor
