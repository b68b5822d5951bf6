// Values under a key nobody reads may nest as deep as the reply allows; both
// readers accept them whole and refuse them where they break, alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor/windows/window_list.hpp"

namespace tessaly::compositor {
namespace {

// A window both readers take, with `unread` under a key neither knows.
std::string window_with(const std::string& unread) {
    return R"({"address": "0x1", "at": [1, 2], "size": [3, 4], "workspace": {"id": 1, "name": "w"},)"
           R"( "floating": false, "fullscreen": false, "fullscreenMode": 0, "monitor": 0,)"
           R"( "initialClass": "ic", "class": "kitty", "initialTitle": "it", "title": "t",)"
           R"( "pid": 42, "xwayland": false, "pinned": false, "grouped": [], "mapped": true,)"
           R"( "swallowing": "0x3", "unread": )" +
           unread + "}";
}

// `levels` containers, arrays and objects by turns from the outside in, each
// holding a value before the next level and one after it, around `innermost`.
std::string mixed_nest(std::size_t levels, const std::string& innermost) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += i % 2 == 0 ? "[0, " : R"({"a": 1, "k": )";
    }
    text += innermost;
    for (std::size_t i = levels; i-- > 0;) {
        text += i % 2 == 0 ? R"(, "x"])" : R"(, "z": null})";
    }
    return text;
}

std::string object_nest(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += R"({"k": )";
    }
    return text + "{}" + std::string(levels, '}');
}

std::string plain_nest(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

struct Nested {
    const char* name;
    std::string unread;
    // Where the reply is refused (its second line starts with the fault's),
    // or 0 when it is accepted, and the words simdjson says of the fault.
    std::size_t column;
    const char* words = "";
};

class NestedUnreadValue : public ::testing::TestWithParam<WindowSchema> {};

TEST_P(NestedUnreadValue, IsAcceptedWholeOrRefusedWhereItBreaks) {
    const char* structure = "improper structure";
    const std::vector<Nested> table = {
        {"arrays and objects by turns, 100,000 levels", mixed_nest(100000, "[]"), 0},
        {"arrays alone, 1,000,000 levels", plain_nest(1000000), 0},
        {"objects alone, 100,000 levels", object_nest(100000), 0},
        {"a missing comma in the innermost array", mixed_nest(100000, "[1\n  2]"), 3, structure},
        {"a missing comma in an array, back from 100,000 levels",
         "[0, " + mixed_nest(100000, "[]") + "\n  \"y\"]", 3, structure},
        {"a missing comma in an object, back from 100,000 levels",
         R"({"a": )" + mixed_nest(100000, "{}") + "\n  \"b\": 2}", 3, structure},
        {"a key that is no string, back from 100,000 levels",
         R"({"a": )" + mixed_nest(100000, "{}") + ",\n  2: 2}", 3, structure},
        {"a broken literal deep down", mixed_nest(100000, "\n  tru"), 3,
         "does not have the requested type"},
        {"an array closed as an object deep down", mixed_nest(100000, "[0\n  }"), 3, structure},
    };
    for (const Nested& c : table) {
        auto parsed = parse_window_list("[" + window_with(c.unread) + "]", GetParam());
        if (c.column == 0) {
            ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error().debug();
            EXPECT_EQ(parsed.value().size(), 1u) << c.name;
            continue;
        }
        ASSERT_FALSE(parsed.ok()) << c.name;
        const CompositorError& e = parsed.error();
        EXPECT_EQ(e.kind, CompositorErrorKind::JsonParse) << c.name << ": " << e.debug();
        EXPECT_EQ(e.line, 2u) << c.name << ": " << e.detail;
        EXPECT_EQ(e.column, c.column) << c.name << ": " << e.detail;
        EXPECT_NE(e.detail.find(c.words), std::string::npos) << c.name << ": " << e.detail;
        EXPECT_NE(e.detail.find("line 2 column " + std::to_string(c.column)), std::string::npos)
            << c.name << ": " << e.detail;
    }
}

INSTANTIATE_TEST_SUITE_P(BothReaders, NestedUnreadValue,
                         ::testing::Values(WindowSchema::Classic, WindowSchema::Current),
                         [](const ::testing::TestParamInfo<WindowSchema>& info) {
                             return std::string(info.param == WindowSchema::Classic ? "Classic"
                                                                                    : "Current");
                         });

}  // namespace
}  // namespace tessaly::compositor
