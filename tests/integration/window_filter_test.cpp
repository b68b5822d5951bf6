// The `windows` setting through the real plugin: only the windows on the
// focused window's workspace, on its monitor, or of its class keep their
// rows, the focused window being the one with the lowest focusHistoryID
// wherever the list puts it; a list that marks no window focused keeps every
// row and says so once.

#include <gtest/gtest.h>
#include <simdjson.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "choosing.hpp"
#include "compositor-sim/simulator.hpp"
#include "settings_file.hpp"
#include "support/plugin_host.hpp"
#include "support/rows_shown.hpp"
#include "support/todays_place.hpp"
#include "support/windows.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;
using namespace search::testing_windows;

constexpr auto QUERY_TIMEOUT = std::chrono::seconds(10);
constexpr std::optional<std::int64_t> NO_HISTORY = std::nullopt;

Window window(std::string class_, std::string title, std::int32_t pid, std::string workspace,
              std::optional<std::int64_t> focus, std::int64_t monitor) {
    return Window{
        std::move(class_), std::move(title), pid, {}, std::move(workspace), focus, monitor};
}

Row row(std::string description, std::string icon, uint64_t id) {
    return Row{"Hyprland", std::move(description), false, std::move(icon), id};
}

// Two monitors; the focused window (history 0) is the second listed, on
// workspace 2 of monitor 1, beside a window of its class on a scratchpad.
const std::vector<Window>& session() {
    static const std::vector<Window> windows = {
        window("firefox", "Mozilla Firefox", 100, "1", 2, 0),
        window("kitty", "nvim ~/src", 200, "2", 0, 1),
        window("kitty", "htop", 201, "special:term", 3, 1),
        window("Spotify", "Spotify Premium", 300, "music", NO_HISTORY, 0),
        window("code", "main.cpp", 400, "2", 1, 1),
        window("mpv", "video.mkv", 500, "3", -1, 0),
    };
    return windows;
}

const Row FIREFOX = row("firefox: Mozilla Firefox", "firefox", 100);
const Row NVIM = row("kitty: nvim ~/src", "kitty", 200);
const Row HTOP = row("kitty: htop", "kitty", 201);
const Row SPOTIFY = row("Spotify: Spotify Premium", "Spotify", 300);
const Row CODE = row("code: main.cpp", "code", 400);
const Row MPV = row("mpv: video.mkv", "mpv", 500);

struct FilterCase {
    std::string name;
    std::string settings;
    std::string typed;
    std::vector<Row> rows;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FilterCase> filter_cases() {
    return {
        {"All", "windows: All", "", {FIREFOX, NVIM, HTOP, SPOTIFY, CODE, MPV}},
        {"Workspace", "windows: Workspace", "", {NVIM, CODE}},
        {"Monitor", "windows: Monitor", "", {NVIM, HTOP, CODE}},
        {"Class", "windows: Class", "", {NVIM, HTOP}},
        {"WorkspaceWhileTyping", "windows: Workspace", "i", {NVIM, CODE}},
        {"ClassWhileTyping", "windows: Class", "htop", {HTOP}},
        // The focused window decides even when it has no row.
        {"WorkspaceFocusedHidden", "windows: Workspace, focused_window: Hidden", "", {CODE}},
        {"MonitorRecent", "windows: Monitor, order: Recent", "", {NVIM, CODE, HTOP}},
        {"MonitorRecentFocusedLast",
         "windows: Monitor, order: Recent, focused_window: Last",
         "",
         {CODE, HTOP, NVIM}},
        {"ClassScratchpadHidden", "windows: Class, special_workspaces: Hidden", "", {NVIM}},
        {"MonitorWhileTyping", "windows: Monitor", "p", {HTOP, CODE}},
    };
}

class WindowFilterSearch : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WindowFilterSearch, KeepsTheFocusedWindowsCompany) {
    const FilterCase& c = GetParam();
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(session()))));
    const SettingsFile file(c.settings);
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rows_shown(rows_after_init(host, file.dir(), c.typed)), rows_shown(c.rows));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowFilterSearch, ::testing::ValuesIn(filter_cases()),
                         [](const auto& info) { return info.param.name; });

// The focused window last in the list: the windows before it are judged
// all the same, and a row kept keeps its id, so a choice focuses its window.
TEST(WindowFilter, FocusedLastInTheListAndTheChoiceAfterIt) {
    const std::vector<Window> windows = {
        window("foot", "~", 300, "4", 1, 0),
        window("kitty", "htop", 400, "1", 2, 0),
        window("foot", "~", 300, "4", 3, 0),
        window("firefox", "News", 500, "4", 0, 0),
    };
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(windows))));
    const SettingsFile file("windows: Workspace, focused_window: Hidden");
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const std::vector<Row> rows = rows_after_init(host, file.dir(), "");
    const std::uint64_t second = 300 ^ (std::uint64_t{1} << 32);
    ASSERT_EQ(rows_shown(rows),
              rows_shown({row("foot: ~", "foot", 300), row("foot: ~", "foot", second)}));
    simulator.clear_requests();
    const Chosen choice = choose(host, rows[1]);
    ASSERT_TRUE(choice.selected) << choice.selected.error();
    EXPECT_EQ(simulator.requests(), list_then("j/dispatch focuswindow address:0x55002"));
}

// A list without any focus history (as the specified shape is) cannot say
// which window is focused: every row stays, and one line says so, once per
// plugin load.
TEST(WindowFilter, WithoutFocusHistoryEveryRowStaysAndOneLineSaysWhy) {
    std::vector<Window> windows = session();
    for (Window& w : windows) {
        w.focus_history_id = NO_HISTORY;
    }
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(windows))));
    const SettingsFile file("windows: Monitor");
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rows_shown(rows_after_init(host, file.dir(), "")),
              rows_shown({FIREFOX, NVIM, HTOP, SPOTIFY, CODE, MPV}));
    auto again = host.query("kitty", QUERY_TIMEOUT);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value().size(), 2u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tessaly.ron: windows: Monitor lists every window: the compositor's window list "
              "does not say which window has the focus\n");
}

// Today's releases, at their own place and in their own shape: the generated
// session's windows in the company of its most recently focused window, on
// its workspace, on its monitor (two of them) and of its class.
TEST(WindowFilter, TodaysSessionKeepsTheFocusedWindowsCompany) {
    const std::string list = sim::generate_clients_json(40, 3, sim::Schema::Current);
    TodaysPlace place(list);
    ASSERT_TRUE(place.serve());
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    auto listed = host.query("", QUERY_TIMEOUT);
    ASSERT_TRUE(listed) << listed.error();

    // Each window's workspace, monitor and class, read with the JSON library,
    // and which window the list marks focused.
    struct Company {
        std::string workspace;
        std::int64_t monitor;
        std::string class_;
    };
    simdjson::dom::parser parser;
    std::optional<std::int64_t> lowest;
    Company focused;
    std::vector<std::pair<std::string, Company>> windows;  // by description, in list order
    for (simdjson::dom::object w : parser.parse(list).get_array()) {
        const std::string class_(w["class"].get_string().value_unsafe());
        const Company company{std::string(w["workspace"]["name"].get_string().value_unsafe()),
                              w["monitor"].get_int64().value_unsafe(), class_};
        windows.emplace_back(class_ + ": " + std::string(w["title"].get_string().value_unsafe()),
                             company);
        const auto history = w["focusHistoryID"].get_int64();
        if (!history.error() && history.value_unsafe() >= 0 &&
            (!lowest || history.value_unsafe() < *lowest)) {
            lowest = history.value_unsafe();
            focused = company;
        }
    }
    ASSERT_TRUE(lowest.has_value()) << "the generated session has no focus history";
    const std::pair<std::string, bool (*)(const Company&, const Company&)> settings[] = {
        {"Workspace",
         [](const Company& a, const Company& b) { return a.workspace == b.workspace; }},
        {"Monitor", [](const Company& a, const Company& b) { return a.monitor == b.monitor; }},
        {"Class", [](const Company& a, const Company& b) { return a.class_ == b.class_; }},
    };
    for (const auto& [word, same] : settings) {
        std::vector<Row> expected;
        std::size_t k = 0;
        for (const Row& r : listed.value()) {
            while (k < windows.size() && windows[k].first != r.description) {
                ++k;
            }
            ASSERT_LT(k, windows.size()) << row_shown(r);
            if (same(windows[k].second, focused)) {
                expected.push_back(r);
            }
            ++k;
        }
        ASSERT_GT(expected.size(), 0u) << word;
        ASSERT_LT(expected.size(), listed.value().size()) << "every window shares the " << word;
        const SettingsFile file("windows: " + word);
        EXPECT_EQ(rows_shown(rows_after_init(host, file.dir(), "")), rows_shown(expected)) << word;
    }
}

}  // namespace
}  // namespace tessaly::host
