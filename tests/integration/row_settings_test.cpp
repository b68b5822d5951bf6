// The row settings through the real plugin: a settings file in the host's
// configuration directory, the compositor simulator serving a session with
// focus history and workspaces, and the rows that typed texts give. Each test
// runs in its own process (ctest runs every discovered test alone), so each
// loads the plugin and reads its own settings.

#include <gtest/gtest.h>
#include <simdjson.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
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
using FocusHistoryOf = std::optional<std::int64_t>;
constexpr FocusHistoryOf NO_HISTORY = std::nullopt;

Window window(std::string class_, std::string title, std::int32_t pid, std::string workspace,
              std::optional<std::int64_t> focus) {
    return Window{std::move(class_), std::move(title), pid, {}, std::move(workspace), focus};
}

Row row(std::string description, std::string icon, uint64_t id, std::string title = "Hyprland") {
    return Row{std::move(title), std::move(description), false, std::move(icon), id};
}

// A session in the compositor's order: the focused window second, one window
// on a scratchpad, one that the compositor sends without a focus history
// entry and one outside the history.
const std::vector<Window>& session() {
    static const std::vector<Window> windows = {
        window("firefox", "Mozilla Firefox", 100, "1", 2),
        window("kitty", "nvim ~/src", 200, "2", 0),
        window("kitty", "htop", 201, "special:term", 3),
        window("Spotify", "Spotify Premium", 300, "music", NO_HISTORY),
        window("code", "main.cpp", 400, "3", 1),
        window("mpv", "video.mkv", 500, "3", -1),
    };
    return windows;
}

const Row FIREFOX = row("firefox: Mozilla Firefox", "firefox", 100);
const Row NVIM = row("kitty: nvim ~/src", "kitty", 200);
const Row HTOP = row("kitty: htop", "kitty", 201);
const Row SPOTIFY = row("Spotify: Spotify Premium", "Spotify", 300);
const Row CODE = row("code: main.cpp", "code", 400);
const Row MPV = row("mpv: video.mkv", "mpv", 500);
const std::vector<Row> AS_LISTED = {FIREFOX, NVIM, HTOP, SPOTIFY, CODE, MPV};

// Texts that "spot" matches, with their scores: letters scattered through
// the first (67), the program's own name (125), two equal texts (95) and
// letters set apart by blanks in the focused window (83).
const std::vector<Window>& spot_session() {
    static const std::vector<Window> windows = {
        window("xterm", "ssh prod: cat tmp", 10, "1", 2),
        window("Spotify", "Spotify Premium", 20, "1", 3),
        window("files", "a spot in the garden", 30, "1", NO_HISTORY),
        window("notes", "s p o t", 40, "1", 0),
        window("files", "a spot in the garden", 50, "1", 1),
    };
    return windows;
}
const Row SSH = row("xterm: ssh prod: cat tmp", "xterm", 10);
const Row SPOTIFY_20 = row("Spotify: Spotify Premium", "Spotify", 20);
const Row GARDEN_30 = row("files: a spot in the garden", "files", 30);
const Row LETTERS = row("notes: s p o t", "notes", 40);
const Row GARDEN_50 = row("files: a spot in the garden", "files", 50);

struct RowsCase {
    std::string name;
    std::string settings;  // the file's fields after `prefix: ""`
    std::vector<Window> windows;
    std::string typed;
    std::vector<Row> rows;
};

void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Row> titled(std::vector<Row> rows, const std::vector<std::string>& titles) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].title = titles[i];
    }
    return rows;
}

std::vector<RowsCase> rows_cases() {
    const std::string every =
        "order: Recent, best_match_first: true, focused_window: Last, "
        "special_workspaces: Hidden, show_workspace: true, words_any_order: true";
    // A compositor that sends no focus history at all.
    std::vector<Window> without_history = session();
    for (Window& w : without_history) {
        w.focus_history_id = NO_HISTORY;
    }
    return {
        {"NoRowFieldsKeepsTheListsOrder", "", session(), "", AS_LISTED},
        {"WithoutAnyHistoryRecentAndLastKeepTheListsOrder", "order: Recent, focused_window: Last",
         without_history, "", AS_LISTED},
        {"OrderCompositorIsTheListsOrder", "order: Compositor", session(), "", AS_LISTED},
        {"WindowsHighlightIconsAtTheirDefaults",
         "windows: All, highlight: false, icons: Class",
         session(),
         "o",
         {FIREFOX, HTOP, SPOTIFY, CODE, MPV}},
        {"OrderRecent", "order: Recent", session(), "", {NVIM, CODE, FIREFOX, HTOP, SPOTIFY, MPV}},
        {"RecentWhileTyping", "order: Recent", session(), "e", {CODE, FIREFOX, SPOTIFY, MPV}},
        {"FocusedListed", "focused_window: Listed", session(), "", AS_LISTED},
        {"FocusedLast",
         "focused_window: Last",
         session(),
         "",
         {FIREFOX, HTOP, SPOTIFY, CODE, MPV, NVIM}},
        {"FocusedHidden",
         "focused_window: Hidden",
         session(),
         "",
         {FIREFOX, HTOP, SPOTIFY, CODE, MPV}},
        {"RecentAndFocusedLast",
         "order: Recent, focused_window: Last",
         session(),
         "",
         {CODE, FIREFOX, HTOP, SPOTIFY, MPV, NVIM}},
        {"RecentAndFocusedHidden",
         "order: Recent, focused_window: Hidden",
         session(),
         "",
         {CODE, FIREFOX, HTOP, SPOTIFY, MPV}},
        {"SpecialHidden",
         "special_workspaces: Hidden",
         session(),
         "",
         {FIREFOX, NVIM, SPOTIFY, CODE, MPV}},
        {"ShowWorkspace", "show_workspace: true", session(), "",
         titled(AS_LISTED, {"Workspace 1", "Workspace 2", "Scratchpad term", "music", "Workspace 3",
                            "Workspace 3"})},
        // The title is not searched: the description is.
        {"ShowWorkspaceMatchesTheDescriptionOnly", "show_workspace: true", session(), "music", {}},
        {"WithoutBestFirstTheListsOrder",
         "",
         spot_session(),
         "spot",
         {SSH, SPOTIFY_20, GARDEN_30, LETTERS, GARDEN_50}},
        {"BestFirstEqualScoresInTheListsOrder",
         "best_match_first: true",
         spot_session(),
         "spot",
         {SPOTIFY_20, GARDEN_30, GARDEN_50, LETTERS, SSH}},
        {"RecentAndBestFirstEqualScoresInRecentOrder",
         "best_match_first: true, order: Recent",
         spot_session(),
         "spot",
         {SPOTIFY_20, GARDEN_50, GARDEN_30, LETTERS, SSH}},
        {"RecentAndBestFirstWithNothingTyped",
         "best_match_first: true, order: Recent",
         spot_session(),
         "",
         {LETTERS, GARDEN_50, SSH, SPOTIFY_20, GARDEN_30}},
        // The focused window goes last even though it scores above another.
        {"BestFirstAndFocusedLast",
         "best_match_first: true, focused_window: Last",
         spot_session(),
         "spot",
         {SPOTIFY_20, GARDEN_30, GARDEN_50, SSH, LETTERS}},
        {"WordsAnyOrder", "words_any_order: true", session(), "nvim kitty", {NVIM}},
        {"WithoutWordsTheTextIsWhole", "", session(), "nvim kitty", {}},
        {"WordsEachMustMatch", "words_any_order: true", session(), "kitty zzz", {}},
        {"OneWordAsWithoutTheSetting", "words_any_order: true", session(), "kitty", {NVIM, HTOP}},
        // "p" scores 21, 15, 15 on these three and "m" 15, 23, 31: sums 36, 38, 46.
        {"WordsInTheListsOrder", "words_any_order: true", session(), "p m", {SPOTIFY, CODE, MPV}},
        {"WordsAndBestFirstBySum",
         "words_any_order: true, best_match_first: true",
         session(),
         "p m",
         {MPV, CODE, SPOTIFY}},
        {"EverySettingNothingTyped", every, session(), "",
         titled({CODE, FIREFOX, SPOTIFY, MPV, NVIM},
                {"Workspace 3", "Workspace 1", "music", "Workspace 3", "Workspace 2"})},
        {"EverySettingTyping", every, session(), "p m",
         titled({MPV, CODE, SPOTIFY}, {"Workspace 3", "Workspace 3", "music"})},
    };
}

class RowSettingsSearch : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RowSettingsSearch, GivesTheRowsInTheirOrder) {
    const RowsCase& c = GetParam();
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(c.windows))));
    const SettingsFile file(c.settings);
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rows_shown(rows_after_init(host, file.dir(), c.typed)), rows_shown(c.rows));
    // A file whose fields are all well formed says nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(host.plugin_faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowSettingsSearch, ::testing::ValuesIn(rows_cases()),
                         [](const auto& info) { return info.param.name; });

// A file without the row fields gives, byte for byte, the rows of a plugin
// without any settings file, for every text typed.
TEST(RowSettingsNone, FileWithoutRowFieldsGivesTodaysRows) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(session()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const std::vector<std::string> typed = {"", "i", "kitty", "nvim kitty", "o i", "Spot", "zzz"};
    std::vector<std::vector<Row>> before;
    for (const std::string& text : typed) {
        auto rows = host.query(text, QUERY_TIMEOUT);
        ASSERT_TRUE(rows) << rows.error();
        before.push_back(rows.value());
    }
    EXPECT_EQ(rows_shown(before.front()), rows_shown(AS_LISTED));
    ConfigDir dir("tessaly-no-row-fields");
    std::ofstream(dir.path() + "/tessaly.ron")
        << "#![enable(implicit_some)]\nConfig(prefix: \"win\", other: [1, 2])\n";
    host.init(dir.path());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        auto rows = host.query(typed[i], QUERY_TIMEOUT);
        ASSERT_TRUE(rows) << rows.error();
        EXPECT_EQ(rows_shown(rows.value()), rows_shown(before[i]))
            << "typed \"" << typed[i] << "\"";
    }
}

struct RefusedCase {
    std::string name;
    std::string settings;
    std::vector<Row> rows;
    std::string line;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RefusedCase> refused_cases() {
    const std::vector<Row> recent = {NVIM, CODE, FIREFOX, HTOP, SPOTIFY, MPV};
    return {
        {"Order",
         "order: Latest, focused_window: Last",
         {FIREFOX, HTOP, SPOTIFY, CODE, MPV, NVIM},
         "tessaly.ron: order takes Compositor or Recent; it stays Compositor\n"},
        {"BestMatchFirst", "best_match_first: yes, order: Recent", recent,
         "tessaly.ron: best_match_first takes false or true; it stays false\n"},
        {"FocusedWindow", "order: Recent, focused_window: last", recent,
         "tessaly.ron: focused_window takes Listed, Last or Hidden; it stays Listed\n"},
        {"SpecialWorkspaces", "special_workspaces: true, order: Recent", recent,
         "tessaly.ron: special_workspaces takes Listed or Hidden; it stays Listed\n"},
        {"ShowWorkspace", "show_workspace: 1, order: Recent", recent,
         "tessaly.ron: show_workspace takes false or true; it stays false\n"},
        {"WordsAnyOrder", "words_any_order: \"true\", order: Recent", recent,
         "tessaly.ron: words_any_order takes false or true; it stays false\n"},
        {"Windows", "windows: Focused, order: Recent", recent,
         "tessaly.ron: windows takes All, Workspace, Monitor or Class; it stays All\n"},
        {"Highlight", "highlight: bold, order: Recent", recent,
         "tessaly.ron: highlight takes false or true; it stays false\n"},
        {"Icons", "icons: Theme, order: Recent", recent,
         "tessaly.ron: icons takes Class or Desktop; it stays Class\n"},
    };
}

class RowSettingsRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RowSettingsRefused, SaysSoOnOneLineAndAppliesTheRest) {
    const RefusedCase& c = GetParam();
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(session()))));
    const SettingsFile file(c.settings);
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rows_shown(rows_after_init(host, file.dir(), "")), rows_shown(c.rows));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Fields, RowSettingsRefused, ::testing::ValuesIn(refused_cases()),
                         [](const auto& info) { return info.param.name; });

// A generated session puts some windows on the scratchpad "special:magic":
// shown, their rows are titled so; hidden, exactly those rows are gone.
TEST(RowSettingsGenerated, ScratchpadWindowsAreTitledOrHidden) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(sim::generate_clients_json(60, 7))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const SettingsFile shown("show_workspace: true");
    const std::vector<Row> all = rows_after_init(host, shown.dir(), "");
    std::vector<Row> elsewhere;
    std::size_t scratchpad = 0;
    for (Row r : all) {
        if (r.title == "Scratchpad magic") {
            ++scratchpad;
            continue;
        }
        EXPECT_EQ(r.title.rfind("Workspace ", 0), 0u) << r.title;
        r.title = "Hyprland";
        elsewhere.push_back(r);
    }
    ASSERT_GT(scratchpad, 0u) << "the generated session has no scratchpad window";
    const SettingsFile hidden("special_workspaces: Hidden");
    EXPECT_EQ(rows_shown(rows_after_init(host, hidden.dir(), "")), rows_shown(elsewhere));
}

// Each window of a reply by the id and description its row has, with its
// "focusHistoryID" (none when absent): read with the JSON library, the row id
// worked out as rows carry it (the pid widened, the same-text ordinal above
// bit 31).
std::map<std::pair<std::uint64_t, std::string>, FocusHistoryOf> focus_by_row(
    const std::string& reply) {
    std::map<std::pair<std::uint64_t, std::string>, FocusHistoryOf> focus;
    std::map<std::pair<std::int64_t, std::string>, std::uint64_t> seen;
    simdjson::dom::parser parser;
    for (simdjson::dom::object window : parser.parse(reply).get_array()) {
        const std::int64_t pid = window["pid"].get_int64().value_unsafe();
        const std::string text = std::string(window["class"].get_string().value_unsafe()) + ": " +
                                 std::string(window["title"].get_string().value_unsafe());
        const std::uint64_t ordinal = seen[{pid, text}]++;
        const std::uint64_t id = static_cast<std::uint64_t>(pid) ^ (ordinal << 32);
        const auto history = window["focusHistoryID"].get_int64();
        focus[{id, text}] = history.error() ? NO_HISTORY : FocusHistoryOf(history.value_unsafe());
    }
    return focus;
}

// A generated session of today's releases, served where they serve it, with
// its focus history shuffled as a session's focus changes leave it: under
// Recent its rows are the same rows, in the order of that history.
TEST(RowSettingsGenerated, TodaysSessionFollowsItsFocusHistory) {
    const std::string list = sim::generate_clients_json(40, 3, sim::Schema::Current);
    TodaysPlace place(list);
    ASSERT_TRUE(place.serve());
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    auto listed = host.query("", QUERY_TIMEOUT);
    ASSERT_TRUE(listed) << listed.error();

    const auto focus = focus_by_row(list);
    std::vector<std::pair<FocusHistoryOf, Row>> expected;
    for (const Row& r : listed.value()) {
        const auto found = focus.find({r.id.value_or(0), r.description.value_or("")});
        ASSERT_NE(found, focus.end()) << row_shown(r);
        const FocusHistoryOf history =
            found->second && *found->second >= 0 ? found->second : NO_HISTORY;
        expected.emplace_back(history, r);
    }
    ASSERT_GT(expected.size(), 10u);
    // The history first, by its places; the rest after, as listed.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return a.first.has_value() && (!b.first.has_value() || *a.first < *b.first);
    });
    std::vector<Row> recent;
    for (const auto& [history, r] : expected) {
        recent.push_back(r);
    }
    ASSERT_NE(rows_shown(recent), rows_shown(listed.value())) << "the history is the list's order";
    const SettingsFile file("order: Recent");
    EXPECT_EQ(rows_shown(rows_after_init(host, file.dir(), "")), rows_shown(recent));
}

// Choosing goes by the row's id and description, which the settings leave as
// they are: the row the settings put first focuses its own window, by pid,
// or by address when its process has several windows.
TEST(RowSettingsChoice, TheFirstRowInRecentOrderFocusesItsWindow) {
    const std::vector<Window> browser = {
        window("firefox", "Inbox", 100, "1", 0),
        window("firefox", "News", 100, "games", 1),
        window("kitty", "htop", 200, "2", 2),
    };
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(browser))));
    const SettingsFile file("order: Recent, focused_window: Last, show_workspace: true");
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const std::vector<Row> rows = rows_after_init(host, file.dir(), "");
    ASSERT_EQ(rows_shown(rows), rows_shown({row("firefox: News", "firefox", 100, "games"),
                                            row("kitty: htop", "kitty", 200, "Workspace 2"),
                                            row("firefox: Inbox", "firefox", 100, "Workspace 1")}));
    for (const auto& [chosen, focus] : {std::pair{0, "j/dispatch focuswindow address:0x55001"},
                                        std::pair{1, "j/dispatch focuswindow pid:200"}}) {
        simulator.clear_requests();
        const Chosen choice = choose(host, rows[chosen]);
        ASSERT_TRUE(choice.selected) << choice.selected.error();
        EXPECT_EQ(simulator.requests(), list_then(focus)) << "row " << chosen;
    }
}

// Two terminal windows of one process, both titled "~": the second's row
// carries its ordinal above bit 31, counted in the compositor's list over
// every window, rows or not, so the choice finds the same window whatever the
// settings reorder or leave out.
struct OrdinalCase {
    std::string name;
    std::string settings;
    std::vector<Row> rows;
    std::size_t chosen;
    std::string focus;
};

void PrintTo(const OrdinalCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::uint64_t SECOND = std::uint64_t{1} << 32;

std::vector<OrdinalCase> ordinal_cases() {
    const Row first = row("foot: ~", "foot", 300);
    const Row second = row("foot: ~", "foot", 300 ^ SECOND);
    const Row other = row("kitty: htop", "kitty", 400);
    const std::string by_first = "j/dispatch focuswindow address:0x55000";
    const std::string by_second = "j/dispatch focuswindow address:0x55002";
    return {
        {"ListsOrder", "", {first, other, second}, 0, by_first},
        {"RecentPutsTheSecondFirst", "order: Recent", {second, first, other}, 0, by_second},
        {"FocusedHiddenKeepsTheFirst", "focused_window: Hidden", {first, other}, 0, by_first},
        {"ScratchpadHiddenKeepsTheSecondsOrdinal",
         "special_workspaces: Hidden",
         {other, second},
         1,
         by_second},
        {"RecentAndScratchpadHidden",
         "order: Recent, special_workspaces: Hidden",
         {second, other},
         0,
         by_second},
    };
}

class RowSettingsOrdinals : public ::testing::TestWithParam<OrdinalCase> {};

TEST_P(RowSettingsOrdinals, TheChosenRowFocusesItsOwnWindow) {
    const OrdinalCase& c = GetParam();
    const std::vector<Window> terminals = {
        window("foot", "~", 300, "special:term", 1),
        window("kitty", "htop", 400, "1", NO_HISTORY),
        window("foot", "~", 300, "2", 0),
    };
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(terminals))));
    const SettingsFile file(c.settings);
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const std::vector<Row> rows = rows_after_init(host, file.dir(), "");
    ASSERT_EQ(rows_shown(rows), rows_shown(c.rows));
    simulator.clear_requests();
    const Chosen choice = choose(host, rows.at(c.chosen));
    ASSERT_TRUE(choice.selected) << choice.selected.error();
    EXPECT_EQ(simulator.requests(), list_then(c.focus));
}

INSTANTIATE_TEST_SUITE_P(Cases, RowSettingsOrdinals, ::testing::ValuesIn(ordinal_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::host
