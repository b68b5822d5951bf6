// The two shapes compositor releases write a window in: the same table and
// rules, except that today's releases write "fullscreen" as an integer and
// may leave "fullscreenMode" out.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compositor/window_list.hpp"

namespace tessaly::compositor {
namespace {

// A window as the release that serves the /tmp socket writes it, with
// "fullscreen" and "fullscreenMode" given as JSON text (empty: the key is
// left out), and `before` placed ahead of every other key.
std::string window(const std::string& fullscreen, const std::string& mode,
                   const std::string& before = "") {
    std::string out = "{" + before;
    out += R"("address": "0x1", "at": [0, 0], "size": [10, 10],)"
           R"( "workspace": {"id": 1, "name": "1"}, "floating": false,)";
    if (!fullscreen.empty()) {
        out += " \"fullscreen\": " + fullscreen + ",";
    }
    if (!mode.empty()) {
        out += " \"fullscreenMode\": " + mode + ",";
    }
    out += R"( "monitor": 0, "initialClass": "c", "class": "c", "initialTitle": "t",)"
           R"( "title": "t", "pid": 7, "xwayland": false, "pinned": false, "grouped": [],)"
           R"( "mapped": true})";
    return out;
}

std::string list(const std::vector<std::string>& windows) {
    std::string out = "[";
    for (const std::string& w : windows) {
        out += (out.size() > 1 ? "," : "") + w;
    }
    return out + "]";
}

// What a window's two fullscreen fields were read as.
struct Fullscreen {
    bool fullscreen;
    int mode;
    bool operator==(const Fullscreen&) const = default;
};

void PrintTo(const Fullscreen& f, std::ostream* os) {
    *os << "{" << (f.fullscreen ? "true" : "false") << ", " << f.mode << "}";
}

// None: the list is refused with JsonParse.
using Outcome = std::optional<std::vector<Fullscreen>>;
const Outcome REFUSED = std::nullopt;

Outcome read(const std::string& reply, WindowSchema schema) {
    auto parsed = parse_window_list(reply, schema);
    if (!parsed.ok()) {
        EXPECT_EQ(parsed.error().kind, CompositorErrorKind::JsonParse);
        return REFUSED;
    }
    std::vector<Fullscreen> out;
    while (auto w = parsed.value().next()) {
        out.push_back({w->fullscreen, w->fullscreen_mode});
    }
    return out;
}

struct Case {
    std::string name;
    std::string reply;
    Outcome classic;
    Outcome current;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The array form: the 18 values in the order of the table.
std::string array_window(const std::string& fullscreen, const std::string& mode) {
    return R"(["0x1", [0, 0], [10, 10], [1, "1"], false, )" + fullscreen + ", " + mode +
           R"(, 0, "c", "c", "t", "t", 7, false, false, [], true, "0x0"])";
}

std::vector<Case> cases() {
    return {
        {"BooleanWithMode", list({window("true", "1")}), {{{true, 1}}}, {{{true, 1}}}},
        {"IntegerWithoutMode", list({window("2", "")}), REFUSED, {{{true, 2}}}},
        {"IntegerZeroWithoutMode", list({window("0", "")}), REFUSED, {{{false, 0}}}},
        {"IntegerBesideMode", list({window("3", "1")}), REFUSED, {{{true, 1}}}},
        {"IntegerAfterMode", list({window("", "", R"("fullscreenMode": 1, "fullscreen": 2, )")}),
         REFUSED, {{{true, 1}}}},
        {"BooleanWithoutMode", list({window("true", "")}), REFUSED, {{{true, 0}}}},
        {"IntegerLowestOfEightBits", list({window("-128", "")}), REFUSED, {{{true, -128}}}},
        {"IntegerHighestOfEightBits", list({window("127", "")}), REFUSED, {{{true, 127}}}},
        {"IntegerAboveEightBits", list({window("128", "")}), REFUSED, REFUSED},
        {"IntegerBelowEightBits", list({window("-129", "")}), REFUSED, REFUSED},
        {"NumberWithFraction", list({window("1.0", "")}), REFUSED, REFUSED},
        {"NumberWithExponent", list({window("1e0", "")}), REFUSED, REFUSED},
        {"String", list({window("\"2\"", "")}), REFUSED, REFUSED},
        {"Null", list({window("null", "")}), REFUSED, REFUSED},
        {"MissingEntirely", list({window("", "0")}), REFUSED, REFUSED},
        {"Repeated", list({window("2", "", R"("fullscreen": 1, )")}), REFUSED, REFUSED},
        {"ModeOutOfRangeBesideInteger", list({window("2", "200")}), REFUSED, REFUSED},
        {"ModeNotAnInteger", list({window("2", "true")}), REFUSED, REFUSED},
        {"BothFormsInOneList", list({window("true", "2"), window("1", ""), window("false", "")}),
         REFUSED, {{{true, 2}, {true, 1}, {false, 0}}}},
        {"ArrayFormWithInteger", list({array_window("2", "1")}), REFUSED, {{{true, 1}}}},
        {"ArrayFormWithBoolean", list({array_window("false", "0")}), {{{false, 0}}},
         {{{false, 0}}}},
        {"ArrayFormStillNeedsEighteenValues",
         "[[\"0x1\", [0, 0], [10, 10], [1, \"1\"], false, 2]]", REFUSED, REFUSED},
    };
}

class WindowSchemas : public ::testing::TestWithParam<Case> {};

TEST_P(WindowSchemas, EachShapeReadsFullscreenByItsOwnRule) {
    const Case& c = GetParam();
    EXPECT_EQ(read(c.reply, WindowSchema::Classic), c.classic) << c.reply;
    EXPECT_EQ(read(c.reply, WindowSchema::Current), c.current) << c.reply;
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

TEST(CurrentRelease, WholeObjectsAreReadInTheirOwnShapeAndRefusedInTheOlder) {
    auto older = parse_window_list(CURRENT_RELEASE, WindowSchema::Classic);
    ASSERT_FALSE(older.ok());
    EXPECT_NE(older.error().detail.find("\"fullscreen\""), std::string::npos)
        << older.error().debug();

    auto parsed = parse_window_list(CURRENT_RELEASE, WindowSchema::Current);
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    auto first = parsed.value().next();
    auto second = parsed.value().next();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(parsed.value().next().has_value());

    EXPECT_EQ(first->address, "0x55d4a6e0b9c0");
    EXPECT_EQ(first->at, (std::array<std::int16_t, 2>{12, 46}));
    EXPECT_EQ(first->size, (std::array<std::int16_t, 2>{1896, 1022}));
    EXPECT_EQ(first->workspace, (WorkspaceRef{2, "2"}));
    EXPECT_TRUE(first->fullscreen);
    EXPECT_EQ(first->fullscreen_mode, 2);
    EXPECT_EQ(first->class_, "firefox");
    EXPECT_EQ(first->title, "Inbox \a Mail");
    EXPECT_EQ(first->initial_title, "Mozilla Firefox");
    EXPECT_EQ(first->pid, 2202);
    EXPECT_TRUE(first->mapped);
    EXPECT_EQ(first->grouped, (std::vector<std::string>{"0x55d4a6e0b9c0", "0x55d4a6f13a80"}));
    EXPECT_EQ(first->swallowing, std::optional<std::string>("0x0"));

    EXPECT_EQ(second->workspace, (WorkspaceRef{-1, ""}));
    EXPECT_EQ(second->pid, -1);
    EXPECT_EQ(second->monitor, -1);
    EXPECT_FALSE(second->fullscreen);
    EXPECT_EQ(second->fullscreen_mode, 0);
    EXPECT_TRUE(second->xwayland);
    EXPECT_TRUE(second->floating);
    EXPECT_TRUE(second->grouped.empty());
}

}  // namespace
}  // namespace tessaly::compositor
