// The window the user saw is the window that gets the focus: a search, then
// the compositor's list changes as a session's does (a title moves, a window
// closes or opens, an address is given to another window), then the choice
// of one of the search's rows, and the focus request the simulator received.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "choosing.hpp"
#include "compositor-sim/simulator.hpp"
#include "settings_file.hpp"
#include "support/plugin_host.hpp"
#include "support/windows.hpp"

namespace tessaly::host {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using namespace search::testing_windows;

struct RaceCase {
    std::string name;
    std::vector<Window> before;
    std::string typed;
    // The chosen row: the `nth` (from 0) of the search's rows showing `shown`.
    std::string shown;
    std::size_t nth;
    std::vector<Window> after;
    std::string focus;
    // What the choice writes on standard error.
    std::string err = {};
};

void PrintTo(const RaceCase& c, std::ostream* os) {
    *os << c.name;
}

std::string by_address(std::string_view address) {
    return "j/dispatch focuswindow address:" + std::string(address);
}

std::string guessed(std::string_view pid, std::string_view windows) {
    return "The chosen window is gone and none of process " + std::string(pid) + "'s " +
           std::string(windows) + " windows shows its text; focusing pid:" + std::string(pid) +
           ", whichever of them the compositor picks\n";
}

// Each case has pids and addresses of its own: the plugin remembers the
// rows of its latest searches, also across the cases of one test process.
std::vector<RaceCase> race_cases() {
    return {
        {"TitleChangesUnderTheUser",
         {{"foot", "~", 5010, "0xa10"}, {"foot", "make test", 5010, "0xb10"}},
         "make",
         "foot: make test",
         0,
         {{"foot", "~", 5010, "0xa10"}, {"foot", "~/src", 5010, "0xb10"}},
         by_address("0xb10")},
        {"AnEarlierSameTextWindowClosesAndANewOneOpens",
         {{"foot", "~", 5020, "0xa20"}, {"foot", "~", 5020, "0xb20"}},
         "foot",
         "foot: ~",
         1,
         {{"foot", "~", 5020, "0xb20"}, {"foot", "~", 5020, "0xc20"}},
         by_address("0xb20")},
        {"TheListIsReordered",
         {{"foot", "~", 5030, "0xa30"}, {"foot", "~", 5030, "0xb30"}},
         "foot",
         "foot: ~",
         0,
         {{"foot", "~", 5030, "0xb30"}, {"foot", "~", 5030, "0xa30"}},
         by_address("0xa30")},
        {"OneTextCutTwoWaysIsTwoRowsOfTheirOwn",
         {{"a: b", "c", 4242, "0xa1"}, {"a", "b: c", 4242, "0xa2"}},
         "c",
         "a: b: c",
         1,
         {{"a: b", "c", 4242, "0xa1"}, {"a", "b: c", 4242, "0xa2"}},
         by_address("0xa2")},
        {"AWindowWithoutAProcessChangesItsTitle",
         {{"Xwayland", "menu", -1, "0xa50"}, {"kitty", "htop", 5050, "0xb50"}},
         "menu",
         "Xwayland: menu",
         0,
         {{"Xwayland", "menu: File", -1, "0xa50"}, {"kitty", "htop", 5050, "0xb50"}},
         by_address("0xa50")},
        {"AUniqueProcessIsStillNamedByPid",
         {{"kitty", "htop", 5060, "0xa60"}},
         "htop",
         "kitty: htop",
         0,
         {{"kitty", "top", 5060, "0xa60"}},
         focus_request("5060")},
        // The shown window is gone: the ordinal and the text decide as they
        // always have.
        {"GoneTheFirstWithItsTextIsFocused",
         {{"foot", "~", 5070, "0xa70"}, {"foot", "~", 5070, "0xb70"}, {"foot", "~", 5070, "0xc70"}},
         "foot",
         "foot: ~",
         2,
         {{"foot", "~", 5070, "0xa70"}, {"foot", "~", 5070, "0xb70"}},
         by_address("0xa70")},
        {"GoneAndNoWindowWithItsTextTheChoiceIsSaid",
         {{"foot", "~", 5080, "0xa80"},
          {"foot", "make test", 5080, "0xb80"},
          {"foot", "vim", 5080, "0xc80"}},
         "make",
         "foot: make test",
         0,
         {{"foot", "~", 5080, "0xa80"}, {"foot", "vim", 5080, "0xc80"}},
         focus_request("5080"),
         guessed("5080", "2")},
        {"GoneAndOneWindowOfTheProcessLeft",
         {{"foot", "~", 5090, "0xa90"}, {"foot", "make test", 5090, "0xb90"}},
         "make",
         "foot: make test",
         0,
         {{"foot", "~", 5090, "0xa90"}},
         focus_request("5090")},
        {"AnAddressGivenToAnotherProcessIsNotTheShownWindow",
         {{"foot", "~", 5100, "0xa100"}, {"foot", "make test", 5100, "0xb100"}},
         "make",
         "foot: make test",
         0,
         {{"foot", "~", 5100, "0xa100"},
          {"foot", "vim", 5100, "0xc100"},
          {"kitty", "make test", 5101, "0xb100"}},
         focus_request("5100"),
         guessed("5100", "2")},
    };
}

class WindowRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(WindowRace, TheChoiceFocusesTheWindowItsRowShowed) {
    const RaceCase& c = GetParam();
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(c.before))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    auto rows = host.query(c.typed, 10s);
    ASSERT_TRUE(rows) << rows.error();
    std::vector<Row> shown;
    for (const Row& r : rows.value()) {
        if (r.description == c.shown) {
            shown.push_back(r);
        }
    }
    ASSERT_GT(shown.size(), c.nth) << "rows showing " << c.shown;

    simulator.set_behaviour(listing(clients_json(c.after)));
    simulator.clear_requests();
    Chosen chosen = choose(host, shown[c.nth]);
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(simulator.requests(), list_then(c.focus));
    EXPECT_EQ(chosen.err, c.err);
}

// Under highlight a row's description is markup: when the shown window is
// gone, the text it stands for still finds the ordinal-th window with it.
TEST(WindowRaceHighlighted, GoneTheFirstWithItsTextIsFocused) {
    const std::vector<Window> before = {
        {"foot", "~", 5110, "0xa110"}, {"foot", "~", 5110, "0xb110"}, {"foot", "~", 5110, "0xc110"}};
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(before))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const SettingsFile settings("highlight: true");
    const std::vector<Row> rows = rows_after_init(host, settings.dir(), "foot");
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(rows[2].use_pango);
    ASSERT_EQ(rows[2].description, "<b>foot</b>: ~");

    simulator.set_behaviour(listing(clients_json({before[0], before[1]})));
    simulator.clear_requests();
    Chosen chosen = choose(host, rows[2]);
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(simulator.requests(), list_then(by_address("0xa110")));
    EXPECT_EQ(chosen.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowRace, ::testing::ValuesIn(race_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::host
