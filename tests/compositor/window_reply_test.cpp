// The window list over a reply as the exchange hands it over: its UTF-8
// checked by the reader, and its windows read where the list holds them.

#include <string>
#include <vector>

#include <cerrno>

#include <cstring>

#include "compositor/windows/window_list.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

// Builds window replies by hand, passes them to the reader through a padded copy, and checks the
// windows that come back or the error and its fields. WINDOW is the one well-formed object from
// which valid lists, and lists spoilt by a single byte, are assembled. The tests cover the order
// in which faults are reported, how long read text stays usable, and giving up part way. Where
// reading is given up, the signal is raised before the call, so the outcome does not depend on
// timing. The last test goes through the simulator and also checks what is printed to stderr.
const std::string WINDOW =
    R"({"address": "0x1", "at": [1, 2], "size": [3, 4], "workspace": {"id": 1, "name": "w\u00e9"},)"
    R"( "floating": false, "fullscreen": false, "fullscreenMode": 0, "monitor": 0,)"
    R"( "initialClass": "ic", "class": "kitty", "initialTitle": "it",)"
    R"( "title": "say \"hi\"\ttab", "pid": 42, "xwayland": false, "pinned": false,)"
    R"( "grouped": ["0x1", "0x\u0032"], "mapped": true, "swallowing": "0x3"})";

// `reply` as the exchange leaves it: received into a reader's buffer, with
// simdjson's padding behind it.
std::shared_ptr<ReaderLease> received(const std::string& reply) {
    auto lease = std::make_shared<ReaderLease>();
    ReplyBuffer& buffer = lease->get().reply;
    buffer.bytes.reserve(reply.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(buffer.bytes.data(), reply.data(), reply.size());
    std::memset(buffer.bytes.data() + reply.size(), ' ', simdjson::SIMDJSON_PADDING);
    buffer.size = reply.size();
    return lease;
}

Result<WindowList, CompositorError> read(const std::string& reply) {
    return read_received(received(reply), SocketLocation::Classic);
}

TEST(WindowReply, BytesThatAreNotUtf8AreInvalidUtf8WhateverElseIsWrong) {
    struct Case {
        const char* name;
        std::string reply;
        std::size_t offset;
    };
    // Points between "k" and "itty", so the stray byte lands inside a string value and not on JSON
    // syntax.
    const std::size_t in_class = WINDOW.find("kitty") + 1;
    // Offsets count from the first byte of the whole reply and name the start of the bad sequence.
    // In the third row the bytes before it are [1 2, " which is seven of them, so the offset is 7,
    // although the syntax error comes earlier.
    const std::vector<Case> table = {
        {"a stray byte in the class of a valid list",
         "[" + WINDOW.substr(0, in_class) + "\xff" + WINDOW.substr(in_class) + "]", 1 + in_class},
        {"an overlong slash in an unclosed list", "[\"\xc0\xaf\"", 2},
        {"an encoded surrogate after a syntax error", "[1 2, \"\xed\xa0\x80\"]", 7},
        {"a code point above U+10FFFF outside any string", "\xf4\x90\x80\x80[]", 0},
        {"a sequence cut off by the end of the reply", "[] \xe2\x82", 3},
    };
    for (const Case& c : table) {
        auto windows = read(c.reply);
        ASSERT_FALSE(windows.ok()) << c.name;
        const CompositorError& e = windows.error();
        EXPECT_EQ(e.kind, CompositorErrorKind::InvalidUtf8) << c.name << ": " << e.debug();
        EXPECT_EQ(e.offset, c.offset) << c.name;
        // The error carries the entire reply, including the part after the bad byte.
        EXPECT_EQ(e.bytes, c.reply) << c.name;
        EXPECT_EQ(e.detail, "invalid utf-8 sequence at offset " + std::to_string(c.offset) +
                                " of " + std::to_string(c.reply.size()) + " bytes")
            << c.name;
    }
}

TEST(WindowReply, AUtf8ReplyThatIsNoListIsJsonParse) {
    // The last reply is valid JSON but an object, so being well-formed is not enough: the top
    // level has to be an array.
    for (const std::string reply : {"", "[1 2]", "[\"日本\"] x", "{\"é\": []}"}) {
        auto windows = read(reply);
        ASSERT_FALSE(windows.ok()) << reply;
        EXPECT_EQ(windows.error().kind, CompositorErrorKind::JsonParse) << windows.error().debug();
    }
}

TEST(WindowReply, WindowsAreReadWhereTheListHoldsThemWithTheirTextDecoded) {
    auto windows = read("[" + WINDOW + "," + WINDOW + "]");
    ASSERT_TRUE(windows.ok()) << windows.error().debug();
    // The list may move; what it holds stays where it is.
    WindowList list = std::move(windows.value());
    const WindowView* first = list.next_view();
    ASSERT_NE(first, nullptr);
    // The pointer in first was taken before this move and is read after it, which works only while
    // moving a list leaves its windows at the same address.
    WindowList moved = std::move(list);
    EXPECT_EQ(first->class_, "kitty");
    EXPECT_EQ(first->title, "say \"hi\"\ttab");
    EXPECT_EQ(first->workspace.name, "w\xc3\xa9");
    EXPECT_EQ(first->swallowing, "0x3");
    // Asked of moved, because list has given up its contents by now.
    const auto grouped = moved.grouped(*first);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0], "0x1");
    EXPECT_EQ(grouped[1], "0x2");
    // next() and next_view() share one read position.
    auto second = moved.next();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->title, "say \"hi\"\ttab");
    EXPECT_EQ(second->grouped, (std::vector<std::string>{"0x1", "0x2"}));
    // At the end both ways of reading agree: a null pointer here, an empty optional from next().
    EXPECT_EQ(moved.next_view(), nullptr);
    EXPECT_FALSE(moved.next().has_value());
}

TEST(WindowReply, TheReplyLivesAsLongAsAListBorrowsFromIt) {
    const WindowView* window = nullptr;
    // Optional, so that it can be filled inside the block and still outlive the result it is moved
    // from.
    std::optional<WindowList> list;
    {
        auto windows = read("[" + WINDOW + "]");
        ASSERT_TRUE(windows.ok());
        list.emplace(std::move(windows.value()));
    }
    window = list->next_view();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->address, "0x1");
    EXPECT_EQ(window->initial_title, "it");
}

// A search given up stops reading: the list fails as abandoned whatever the
// reply holds, valid, refused or not UTF-8.
TEST(WindowReply, GivenUpReadingFailsAsAbandonedWhateverTheReplyHolds) {
    struct Case {
        const char* name;
        std::string reply;
    };
    std::string many = "[" + WINDOW;
    for (int i = 0; i < 999; ++i) {
        many += "," + WINDOW;
    }
    many += "]";
    const std::vector<Case> table = {
        {"a valid list of 1000 windows", many},
        {"a list refused at its last byte", many + "x"},
        {"a window with a stray byte", "[" + WINDOW + ",\"\xff\"]"},
    };
    CancelSignal given_up;
    given_up.raise();
    for (const Case& c : table) {
        for (const SocketLocation place : {SocketLocation::Classic, SocketLocation::Current}) {
            auto windows = read_received(received(c.reply), place, &given_up);
            ASSERT_FALSE(windows.ok()) << c.name;
            EXPECT_EQ(windows.error().kind, CompositorErrorKind::SocketIo) << c.name;
            EXPECT_EQ(windows.error().os_error, ECANCELED)
                << c.name << ": " << windows.error().debug();
        }
    }
}

// A reply received at /tmp is read strictly; one the strict way refuses is
// today's all the same when its windows carry a key only today's releases
// write, and is then read in today's way. A title that says that key's name
// is no such key.
TEST(WindowReply, TodaysReplyAtTmpIsToldByItsKeysNotByItsText) {
    // Today's shape: no "mapped" and the rest of the record's keys, which
    // the strict way requires.
    auto todays = [](const std::string& title, const std::string& more = "") {
        return "[{\"address\": \"0x1\", \"class\": \"foot\", \"title\": " + title + ", \"pid\": 7" +
               more + "}]";
    };
    struct Case {
        const char* name;
        std::string reply;
        bool listed;
    };
    const std::vector<Case> table = {
        {"the key", todays("\"~\"", ", \"fullscreenClient\": 0"), true},
        {"the key written with an escape", todays("\"~\"", ", \"fullscreen\\u0043lient\": 0"),
         true},
        {"a title that is the key's name", todays("\"fullscreenClient\""), false},
        {"a title holding the key quoted", todays("\"\\\"fullscreenClient\\\": 0\""), false},
        {"the key's name under another key", todays("\"~\"", ", \"tags\": [\"fullscreenClient\"]"),
         false},
    };
    for (const Case& c : table) {
        auto windows = read(c.reply);
        ASSERT_EQ(windows.ok(), c.listed)
            << c.name << ": " << (windows.ok() ? "listed" : windows.error().debug());
        if (c.listed) {
            EXPECT_EQ(windows.value().size(), 1u) << c.name;
        } else {
            EXPECT_EQ(windows.error().kind, CompositorErrorKind::JsonParse) << c.name;
            EXPECT_NE(windows.error().detail.find("missing key"), std::string::npos)
                << windows.error().detail;
        }
    }
}

using FetchedReply = testing::SimulatorTest;

TEST_F(FetchedReply, AReplyThatIsNotUtf8IsSaidAndReturnedAsTheExchangeDidBefore) {
    // The bad byte follows [ and a quote, hence offset 2 below. The trailing word is a syntax
    // error as well, but the encoding is reported.
    behave(raw("[\"\xff\"] trailing"));
    testing::StderrCapture captured;
    auto windows = fetch_window_list();
    const std::string said = captured.text();
    ASSERT_FALSE(windows.ok());
    EXPECT_EQ(windows.error().kind, CompositorErrorKind::InvalidUtf8);
    EXPECT_EQ(windows.error().offset, 2u);
    // Compares everything captured, so an extra line or a changed word fails the test, down to the
    // "A error" spelling.
    EXPECT_EQ(said, "A error occured while parsing the output from the hypr socket: " +
                        windows.error().debug() + "\n");
}

}  // namespace
}  // namespace tessaly::compositor
