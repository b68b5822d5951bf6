// A reply read from the token index, where it is written plainly, whole or
// window by window, must be read exactly as the document reader alone reads
// it: the same windows with the same fields, or the same failure at the same
// place. Held against each
// other over edge cases, the simulator's lists, and every one-byte change of
// a window in both shapes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "compositor/window_reader.hpp"

namespace tessaly::compositor {
namespace {

// One reading of `reply` as a comparable text: every field of every window,
// or the failure with its place.
std::string reading(const std::string& reply, WindowSchema schema, ReadWay way) {
    std::string padded = reply;
    padded.append(simdjson::SIMDJSON_PADDING, ' ');
    simdjson::ondemand::parser parser;
    auto read = parse_padded_window_list(parser, padded.data(), reply.size(), padded.size(), schema,
                                         nullptr, way);
    if (!read.ok()) {
        const CompositorError& e = read.error();
        return "failed " + std::to_string(static_cast<int>(e.kind)) + " " + e.detail + " @" +
               std::to_string(e.offset) + " " + std::to_string(e.line) + ":" +
               std::to_string(e.column);
    }
    const BorrowedWindows& list = read.value();
    std::string out = "left out " + std::to_string(list.left_out) + " " +
                      std::string(list.first_left_out_field) + "\n";
    auto text = [&](std::string_view s) { out.append("|").append(s); };
    auto number = [&](std::int64_t n) { out.append("|").append(std::to_string(n)); };
    for (const WindowView& w : list.windows) {
        text(w.address);
        for (auto v : {w.at[0], w.at[1], w.size[0], w.size[1]}) {
            number(v);
        }
        number(w.workspace.id);
        text(w.workspace.name);
        for (bool b :
             {w.workspace.has_id, w.floating, w.fullscreen, w.xwayland, w.pinned, w.mapped}) {
            number(b);
        }
        number(w.fullscreen_mode);
        number(w.monitor);
        for (auto s : {w.initial_class, w.class_, w.initial_title, w.title}) {
            text(s);
        }
        number(w.pid);
        for (std::uint32_t g = 0; g < w.grouped_count; ++g) {
            text(list.grouped.at(w.grouped_first + g));
        }
        text(w.swallowing ? "swallowing " + std::string(*w.swallowing) : "none");
        text(w.focus_history_id ? std::to_string(*w.focus_history_id) : "none");
        out += "\n";
    }
    return out;
}

void expect_same_reading(const std::string& reply) {
    for (auto schema : {WindowSchema::Classic, WindowSchema::Current}) {
        const std::string document = reading(reply, schema, ReadWay::DocumentOnly);
        for (auto way : {ReadWay::TokensFirst, ReadWay::TokensWindowByWindow}) {
            EXPECT_EQ(reading(reply, schema, way), document)
                << (schema == WindowSchema::Classic ? "strict" : "today's")
                << (way == ReadWay::TokensFirst ? "" : ", window by window,") << " reading of "
                << reply;
        }
    }
}

// A complete window of the strict shape, which today's shape reads too.
const std::string WINDOW =
    R"({"address": "0xa", "mapped": true, "hidden": false, "at": [1, -2], "size": [30, 40],)"
    R"( "workspace": {"id": 3, "name": "three"}, "floating": false, "pseudo": false,)"
    R"( "monitor": 0, "class": "foot", "title": "~/src", "initialClass": "foot",)"
    R"( "initialTitle": "foot", "pid": 77, "xwayland": false, "pinned": false,)"
    R"( "fullscreen": false, "fullscreenMode": 0, "fakeFullscreen": false,)"
    R"( "grouped": ["0xa", "0xb"], "tags": [], "swallowing": "0x0", "focusHistoryID": 2,)"
    R"( "inhibitingIdle": false})";

std::string with(const std::string& from, const std::string& to) {
    std::string out = WINDOW;
    out.replace(out.find(from), from.size(), to);
    return out;
}

TEST(TokenWalk, ReadsEdgeCasesAsTheDocumentReaderDoes) {
    const std::vector<std::string> cases = {
        "[" + WINDOW + "]",
        "[" + WINDOW + "," + WINDOW + "]\n",
        "[]",
        " [ ] ",
        "",
        "   ",
        "[{}]",
        "{}",
        "[" + WINDOW + "] x",
        "[" + WINDOW + "]]",
        "[" + WINDOW + ",]",
        "[" + WINDOW,
        "[" + WINDOW.substr(0, WINDOW.size() / 2),
        "[" + with(R"("title": "~/src")", R"("title": "a \"b\" \u00e9 \\")") + "]",
        "[" + with(R"("title": "~/src")", R"("title": "bad \x escape")") + "]",
        "[" + with(R"("initialTitle": "foot")", R"("initialTitle": "f\too\n")") + "]",
        "[" + with(R"("initialTitle": "foot")", R"("initialTitle": "f\q")") + "]",
        "[" + with(R"("name": "three")", R"("name": "th\u0072ee")") + "]",
        "[" + with(R"("grouped": ["0xa", "0xb"])", R"("grouped": ["0\u0078a", 5])") + "]",
        "[" + with(R"("grouped": ["0xa", "0xb"])", R"("grouped": ["0xa" "0xb"])") + "]",
        "[" + with(R"("class": "foot")", R"("cl\u0061ss": "foot")") + "]",
        "[" + with(R"("class": "foot")", R"("class": "foot", "class": "bar")") + "]",
        "[" + with(R"("class": "foot")", R"("class": 5)") + "]",
        "[" + with(R"("class": "foot", )", "") + "]",
        "[" + with(R"("pid": 77)", R"("pid": -1)") + "]",
        "[" + with(R"("pid": 77)", R"("pid": 1.5e3)") + "]",
        "[" + with(R"("pid": 77)", R"("pid": 01)") + "]",
        "[" + with(R"("pid": 77)", R"("pid": 99999999999)") + "]",
        "[" + with(R"("pid": 77)", R"("pid" 77)") + "]",
        "[" + with(R"("pid": 77)", R"("pid":: 77)") + "]",
        "[" + with(R"("pid": 77)", R"("pid": 77 78)") + "]",
        "[" + with(R"("hidden": false)", R"("hidden": falsey)") + "]",
        "[" + with(R"("hidden": false)", R"("hidden": nul)") + "]",
        "[" + with(R"("hidden": false)", R"("hidden": {"a": [1, {"b": null}], "c": "\u0041"})") +
            "]",
        "[" + with(R"("hidden": false)", R"("hidden": [[[[[[[[[[1]]]]]]]]]])") + "]",
        "[" + with(R"("hidden": false)", R"("hidden": {"a": 1,})") + "]",
        "[" + with(R"("hidden": false)", R"("hidden": [1, 2,])") + "]",
        "[" + with(R"("hidden": false)", R"("hidden": {"\u0061": 1})") + "]",
        "[" + with(R"("at": [1, -2])", R"("at": [1, 2, 3])") + "]",
        "[" + with(R"("at": [1, -2])", R"("at": [1, 40000])") + "]",
        "[" + with(R"("at": [1, -2])", R"("at": [])") + "]",
        "[" +
            with(R"("workspace": {"id": 3, "name": "three"})", R"("workspace": {"name": "mail"})") +
            "]",
        "[" + with(R"("workspace": {"id": 3, "name": "three"})", R"("workspace": [3, "three"])") +
            "]",
        "[" + with(R"("workspace": {"id": 3, "name": "three"})", R"("workspace": "three")") + "]",
        "[" +
            with(R"("workspace": {"id": 3, "name": "three"})",
                 R"("workspace": {"id": 3, "id": 4, "name": "x"})") +
            "]",
        "[" +
            with(R"("workspace": {"id": 3, "name": "three"})",
                 R"("workspace": {"id": 3, "name": "x", "m": {"a": []}})") +
            "]",
        "[" + with(R"("swallowing": "0x0")", R"("swallowing": null)") + "]",
        "[" + with(R"("focusHistoryID": 2)", R"("focusHistoryID": "2")") + "]",
        "[" + with(R"("focusHistoryID": 2)", R"("focusHistoryID": 9223372036854775808)") + "]",
        "[[\"0xa\"]]",
        // What ends a window, seen where none ends: in a string, in a value
        // nobody reads, in a workspace; and windows parted by blanks.
        "[" + with(R"("title": "~/src")", R"("title": "a},{b")") + "," + WINDOW + "]",
        "[" + with(R"("title": "~/src")", R"("title": "a} , {")") + "," + WINDOW + "]",
        "[" + with(R"("tags": [])", R"("tags": [{"a": 1},{"b": 2}])") + "," + WINDOW + "]",
        "[" + with(R"("name": "three"})", R"("name": "three", "m": [{}, {}]})") + "," + WINDOW +
            "]",
        "[" + WINDOW + " \n ,\t\r\n" + WINDOW + " , " + WINDOW + "]",
        "[" + WINDOW + ",{" + WINDOW + "]",
        "[" + WINDOW + "," + WINDOW + "}," + WINDOW + "]",
        "[" + WINDOW + "," + WINDOW + ",{}]",
    };
    for (const std::string& reply : cases) {
        expect_same_reading(reply);
    }
}

TEST(TokenWalk, ReadsTheSimulatorsListsAsTheDocumentReaderDoes) {
    for (auto schema : {sim::Schema::Classic, sim::Schema::Current}) {
        for (auto kinds : {sim::WindowKinds::Common, sim::WindowKinds::RealSession}) {
            // Some three times the bytes the index is made for at once.
            expect_same_reading(sim::generate_clients_json(150, 7, schema, kinds));
        }
    }
}

// A large reply written plainly is indexed in pieces, not whole: the index
// holds four bytes for every byte it is made for. Titles that hold what
// looks like the end of a window ("},{") do not change that.
TEST(TokenWalk, IndexesALargeReplyInPieces) {
    for (auto schema : {sim::Schema::Classic, sim::Schema::Current}) {
        for (bool decoys : {false, true}) {
            const WindowSchema read_as =
                schema == sim::Schema::Classic ? WindowSchema::Classic : WindowSchema::Current;
            std::string reply = sim::generate_clients_json(3000, 7, schema);
            const std::string title = "\"title\": \"";
            for (std::size_t at = reply.find(title); decoys && at != std::string::npos;
                 at = reply.find(title, at)) {
                at += title.size();
                reply.insert(at, "},{");
            }
            const std::size_t size = reply.size();
            reply.append(simdjson::SIMDJSON_PADDING, ' ');
            simdjson::ondemand::parser parser;
            auto read = parse_padded_window_list(parser, reply.data(), size, reply.size(), read_as);
            ASSERT_TRUE(read.ok()) << read.error().detail;
            EXPECT_GT(read.value().windows.size(), 2000u);
            EXPECT_EQ(read.value().windows[5].title.substr(0, decoys ? 3 : 0), decoys ? "},{" : "");
            EXPECT_LT(parser.capacity(), size / 16)
                << "a reply of " << size << " bytes" << (decoys ? " with decoys" : "");
        }
    }
}

// Every byte of a window deleted, or replaced by one that means something
// to a JSON reader: each change must be read alike both ways.
TEST(TokenWalk, ReadsEveryOneByteChangeAsTheDocumentReaderDoes) {
    const std::string reply =
        "[" + WINDOW + "," + sim::generate_clients_json(1, 3, sim::Schema::Current).substr(1);
    for (std::size_t i = 0; i < reply.size(); ++i) {
        std::string deleted = reply;
        deleted.erase(i, 1);
        expect_same_reading(deleted);
        for (char c : {'"', '\\', ',', ':', '}', ']', '{', '[', ' ', 'x', '1', '-', 'e'}) {
            std::string changed = reply;
            changed[i] = c;
            expect_same_reading(changed);
        }
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace tessaly::compositor
