// The window search through the real plugin: typed text in, rows out, with the
// compositor simulator serving the window list. Each test runs in its own
// process (ctest runs every discovered test alone), so each may point
// HYPRLAND_INSTANCE_SIGNATURE at its own simulator before the plugin reads it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "support/windows.hpp"
#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;
using namespace search::testing_windows;

constexpr auto QUERY_TIMEOUT = std::chrono::seconds(10);

// Every row the plugin makes has this shape; only the window's own three
// fields differ.
Row row(std::string description, std::string icon, uint64_t id) {
    return Row{"Hyprland", std::move(description), false, std::move(icon), id};
}

// A small session with the awkward windows side by side: one with neither
// class nor title, one without a title, one without a class, and two windows
// that differ only in pid.
const std::vector<Window>& session() {
    static const std::vector<Window> windows = {
        {"firefox", "Hyprland Wiki — Mozilla Firefox", 1237},
        {"kitty", "htop", 1495},
        {"", "", 2822},
        {"kitty", "htop", 1534},
        {"Alacritty", "", 1584},
        {"", "Downloads", 2353},
        {"hyprpaper", "wallpaper", 2400},
        {"mpv", "東京の夜景.mkv - mpv", 2277},
    };
    return windows;
}

const Row FIREFOX = row("firefox: Hyprland Wiki — Mozilla Firefox", "firefox", 1237);
const Row HTOP_1 = row("kitty: htop", "kitty", 1495);
const Row HTOP_2 = row("kitty: htop", "kitty", 1534);
const Row ALACRITTY = row("Alacritty: ", "Alacritty", 1584);
const Row DOWNLOADS = row(": Downloads", "", 2353);
const Row HYPRPAPER = row("hyprpaper: wallpaper", "hyprpaper", 2400);
const Row MPV = row("mpv: 東京の夜景.mkv - mpv", "mpv", 2277);
const std::vector<Row> EVERY_LISTED = {FIREFOX,   HTOP_1,    HTOP_2, ALACRITTY,
                                       DOWNLOADS, HYPRPAPER, MPV};

struct SearchCase {
    std::string name;
    std::vector<Window> windows;
    std::string typed;
    std::vector<Row> rows;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SearchCase> search_cases() {
    return {
        {"EmptyTextListsEveryWindowButTheBlankOne", session(), "", EVERY_LISTED},
        // The blank window's text would be ": ", which this pattern matches.
        {"BlankWindowNeverListedEvenForTheSeparator", session(), ": ", EVERY_LISTED},
        {"ClassOnlyWindowEndsInTheBlank", session(), "Alacritty: ", {ALACRITTY}},
        {"TitleOnlyWindowHasAnEmptyIcon", session(), "downl", {DOWNLOADS}},
        {"SameClassAndTitleGiveOneRowEach", session(), "htop", {HTOP_1, HTOP_2}},
        {"PatternSpansClassSeparatorAndTitle", session(), "ty: ht", {HTOP_1, HTOP_2}},
        // A capital letter makes the comparison exact, so hyprpaper stays out.
        {"CapitalLetterMatchesOnlyItsCase", session(), "Hypr", {FIREFOX}},
        {"LowerCaseMatchesEitherCase", session(), "hypr", {FIREFOX, HYPRPAPER}},
        {"NonAsciiText", session(), "東京mpv", {MPV}},
        {"NothingMatches", session(), "zzz", {}},
        {"TypedTextIsNotTrimmed", session(), " htop", {HTOP_1, HTOP_2}},
        {"TypedTextLongerThanEveryWindow", session(), std::string(200, 'k'), {}},
        // The later window scores far higher; the rows still follow the list.
        {"CompositorOrderOverScore",
         {{"xfxixrxex", "notes", 1}, {"fire", "fire", 2}},
         "fire",
         {row("xfxixrxex: notes", "xfxixrxex", 1), row("fire: fire", "fire", 2)}},
        {"PidWidenedWithItsSign",
         {{"kitty", "a", -1},
          {"kitty", "b", INT32_MIN},
          {"kitty", "c", INT32_MAX},
          {"kitty", "d", 0}},
         "",
         {row("kitty: a", "kitty", UINT64_MAX), row("kitty: b", "kitty", 0xFFFFFFFF80000000u),
          row("kitty: c", "kitty", 2147483647u), row("kitty: d", "kitty", 0)}},
        {"NoWindows", {}, "", {}},
        {"OnlyBlankWindows", {{"", "", 1}, {"", "", 2}}, "", {}},
    };
}

class WindowSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(WindowSearch, RowsFollowTheCompositorsList) {
    const SearchCase& c = GetParam();
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(c.windows))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const StringAccount before = host_string_account();

    auto rows = host.query(c.typed, QUERY_TIMEOUT);
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows.value(), c.rows);
    // One window-list request per search, nothing else.
    EXPECT_EQ(simulator.requests(), std::vector<std::string>{"j/clients"});
    // The typed text went back through the host's table exactly once.
    const StringAccount after = settled_account(before.live());
    EXPECT_EQ(after.made - before.made, 1u);
    EXPECT_EQ(after.destroyed - before.destroyed, 1u);
    EXPECT_EQ(after.faults, before.faults);
    EXPECT_EQ(host.plugin_faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSearch, ::testing::ValuesIn(search_cases()),
                         [](const auto& info) { return info.param.name; });

// Every way the window-list request can fail ends in the same empty list,
// and one line of standard error says which way it failed.
struct FailureCase {
    std::string name;
    // Sets the simulator up (or leaves it unstarted) and the environment.
    std::function<void(sim::Simulator&)> arrange;
    // How the one line on standard error begins.
    std::string line_begins;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::string_view EXCHANGE_WORDS =
    "A error occured while parsing the output from the hypr socket: ";

std::string exchange_words(std::string_view kind) {
    return std::string(EXCHANGE_WORDS) + std::string(kind) + "(";
}

std::vector<FailureCase> failure_cases() {
    const std::string listed = clients_json(session());
    std::string missing_key = listed;
    missing_key.erase(missing_key.rfind("\"mapped\": true, "), 16);
    return {
        {"SignatureUnset", [](sim::Simulator&) { ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE"); },
         "Is hyprland running?"},
        {"NoCompositorRunning",
         [](sim::Simulator& s) {
             ::setenv("HYPRLAND_INSTANCE_SIGNATURE", s.signature().c_str(), 1);
         },
         exchange_words("SocketIo")},
        {"ClosedWithoutReply",
         [=](sim::Simulator& s) { serve(s, faulty(listed, sim::Fault::CloseWithoutReply)); },
         exchange_words("JsonParse")},
        {"ClosedOnAccept",
         [=](sim::Simulator& s) { serve(s, faulty(listed, sim::Fault::CloseOnAccept)); },
         exchange_words("SocketIo")},
        {"ReplyNotJson", [](sim::Simulator& s) { serve(s, answering("unknown request")); },
         exchange_words("JsonParse")},
        {"ReplyNotUtf8", [](sim::Simulator& s) { serve(s, answering("[\"\xff\xfe\"]")); },
         exchange_words("InvalidUtf8")},
        {"OneWindowLacksAKey", [=](sim::Simulator& s) { serve(s, listing(missing_key)); },
         exchange_words("JsonParse") + "missing key \"mapped\""},
        {"ReplyTruncated",
         [=](sim::Simulator& s) { serve(s, listing(listed.substr(0, listed.size() / 2))); },
         exchange_words("JsonParse")},
        // A reply spread over several lines is still reported on one.
        {"ReplyWithLineBreaksNotAList", [](sim::Simulator& s) { serve(s, answering("{\n}\n")); },
         exchange_words("JsonParse")},
    };
}

class WindowSearchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WindowSearchFailure, GivesReadyWithNoRowsAndSaysWhyOnOneLine) {
    const FailureCase& c = GetParam();
    sim::Simulator simulator;
    c.arrange(simulator);
    if (HasFatalFailure()) {
        return;
    }
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const StringAccount before = host_string_account();

    ::testing::internal::CaptureStderr();
    const Poll p = poll_until_settled(host, host.get_matches("fire"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(p.state, PollState::Ready) << state_name(p.state);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_EQ(p.length, 0u);
    EXPECT_EQ(p.capacity, 0u);
    EXPECT_EQ(p.buffer, alignof(boundary::Match));
    EXPECT_EQ(err.rfind(c.line_begins, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n') << err;
    const StringAccount after = settled_account(before.live());
    EXPECT_EQ(after.destroyed - before.destroyed, 1u);
    EXPECT_EQ(after.faults, before.faults);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSearchFailure, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return info.param.name; });

// The settings are read and kept, and play no part in a search: a typed text
// that begins with the configured prefix is still scored whole.
TEST(WindowSearchSettings, PrefixInTheSettingsChangesNothing) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(
        serve(simulator,
              listing(clients_json({{"firefox", "Mozilla Firefox", 1}, {"Hyprland", "fox", 2}}))));
    char dir[] = "/tmp/tessaly-search-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/tessaly.ron";
    std::ofstream(file) << "Config(prefix: \"hy\")\n";
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    host.init(dir);

    // Whole, "hyfox" fits only the second window; without its prefix, "fox"
    // would fit both. Asked twice, the second time with the settings surely read.
    const std::vector<Row> whole = {row("Hyprland: fox", "Hyprland", 2)};
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto rows = host.query("hyfox", QUERY_TIMEOUT);
        ASSERT_TRUE(rows) << rows.error();
        EXPECT_EQ(rows.value(), whole) << "attempt " << attempt;
        if (attempt == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ::unlink(file.c_str());
    ::rmdir(dir);
}

// Titles of megabytes (any web page sets its own): each row's text is the
// whole "class: title", and two windows of one process with the same long
// title still tell apart by their ordinal, also when a long title between
// them differs only in its last byte, and one is written with escapes.
TEST(WindowSearchLongTitles, RowsCarryTheWholeTextsAndTheirOrdinals) {
    std::string page;
    while (page.size() < (std::size_t{3} << 20)) {
        page += "Lorem ipsum dolor sit amet - Mozilla Firefox | ";
    }
    const std::string quoted = page + "\"quoted\"";
    const std::vector<Window> windows = {
        {"firefox", page + "a", 300},
        {"firefox", page + "b", 300},
        {"firefox", quoted, 300},
        {"firefox", page + "a", 300},
        {"kitty", "htop", 400},
        {"firefox", quoted, 300},
    };
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(windows))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    auto rows = host.query("fire", QUERY_TIMEOUT);
    ASSERT_TRUE(rows) << rows.error();
    const std::uint64_t second = std::uint64_t{1} << 32;
    const struct {
        std::size_t window;
        std::uint64_t id;
    } expected[] = {{0, 300}, {1, 300}, {2, 300}, {3, 300 ^ second}, {5, 300 ^ second}};
    ASSERT_EQ(rows.value().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Row& got = rows.value()[i];
        const Window& w = windows[expected[i].window];
        EXPECT_TRUE(got.description == "firefox: " + w.title)
            << "row " << i << " holds " << (got.description ? got.description->size() : 0)
            << " bytes, not the text of window " << expected[i].window;
        EXPECT_EQ(got.id, expected[i].id) << "row " << i;
    }
}

// Typing fast: each keystroke supersedes the search before it. A superseded
// search is told to give up: it may end before it asks the compositor, but
// every one of them ends and gives its typed text back, and the newest one
// asks and answers.
TEST(WindowSearchTyping, SupersededSearchesEndAndGiveTheirTextBack) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(session()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const StringAccount before = host_string_account();

    const std::vector<std::string> keystrokes = {"h", "ht", "hto", "htop"};
    uint64_t last = 0;
    for (const std::string& typed : keystrokes) {
        last = host.get_matches(typed);
    }
    const Poll p = poll_until_settled(host, last);
    ASSERT_EQ(p.state, PollState::Ready) << state_name(p.state);
    EXPECT_EQ(p.rows, (std::vector<Row>{HTOP_1, HTOP_2}));
    const StringAccount after = settled_account(before.live());
    EXPECT_EQ(after.destroyed - before.destroyed, keystrokes.size());
    EXPECT_EQ(after.faults, before.faults);
    // A search told to give up between connecting and writing leaves an
    // empty request behind; any request written is the whole list request.
    const auto requests = simulator.requests();
    EXPECT_LE(requests.size(), keystrokes.size());
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "j/clients") +
                  std::count(requests.begin(), requests.end(), ""),
              static_cast<std::ptrdiff_t>(requests.size()));
    EXPECT_GE(std::count(requests.begin(), requests.end(), "j/clients"), 1);
}

}  // namespace
}  // namespace tessaly::host
