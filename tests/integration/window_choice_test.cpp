// Choosing one window of a process that has several, through the real
// plugin: the window list is fetched first, the chosen window is named by its
// address when its process has more than one, and a compositor configured in
// Lua gets the Lua form of the focus after it refused the classic one.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "choosing.hpp"
#include "compositor-sim/simulator.hpp"
#include "support/plugin_host.hpp"
#include "support/windows.hpp"

namespace tessaly::host {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using namespace search::testing_windows;

constexpr auto QUERY_TIMEOUT = 10s;

// Two processes own several windows; one window of another process shows the
// same text as one of the browser's; one terminal window has an address that
// is not "0x" and hex digits.
const std::vector<Window>& session() {
    static const std::vector<Window> windows = {
        {"firefox", "Mozilla Firefox", 100},  // 0x55000
        {"firefox", "Inbox", 555},            // 0x55001: another browser process
        {"kitty", "htop", 4242},              // 0x55002
        {"firefox", "Inbox", 100},            // 0x55003
        {"firefox", "News", 100},             // 0x55004
        {"foot", "~", 300, "55a0"},           // no 0x
        {"foot", "vim", 300},                 // 0x55006
        {"foot", "ssh", 301, "0x55g7"},       // not hex; its pid is its own
        {"foot", "logs", 301},                // 0x55008
        // A terminal server with three windows all titled "~".
        {"foot", "~", 700, "0x57a"},
        {"kitty", "top", 701},  // 0x550010
        {"foot", "~", 700, "0x57b"},
        {"foot", "~", 700, "0x57c"},
        // Surfaces with no process of their own.
        {"Xwayland", "menu", -1, "0x57d"},
        {"steam", "Friends", 0, "0x57e"},
        // A process whose second window's address has 17 hex digits.
        {"foot", "wide", 702, "0x12345678901234567"},
        {"foot", "narrow", 702, "0x1234567890abcdef"},
    };
    return windows;
}

// The id of the ordinal-th window of `pid` with one text: the pid widened
// with its sign, XOR the ordinal shifted into the upper half.
std::uint64_t same_text_id(std::int32_t pid, std::uint64_t ordinal) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(pid)) ^ (ordinal << 32);
}

Row row(std::optional<std::string> description, std::optional<std::uint64_t> id) {
    return Row{"Hyprland", std::move(description), false, std::nullopt, id};
}

std::string focus_address(std::string_view address) {
    return "j/dispatch focuswindow address:" + std::string(address);
}

struct ChoiceCase {
    std::string name;
    Row chosen;
    std::string focus;  // the focus request after the list request
    // The compositor refuses the focus: no listed window answers to it.
    bool refused = false;
    // Several windows of the process and none with the row's text: the
    // compositor picks one, and the plugin says so.
    bool guessed = false;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ChoiceCase> choice_cases() {
    return {
        {"UniquePidIsNamedByPid", row("kitty: htop", 4242), focus_request("4242")},
        {"SharedPidWithMatchingTextIsNamedByAddress", row("firefox: Inbox", 100),
         focus_address("0x55003")},
        {"FirstWindowOfTheProcessIsNamedByAddressToo", row("firefox: Mozilla Firefox", 100),
         focus_address("0x55000")},
        {"TextOfAnotherProcessOnlyDoesNotCount", row("firefox: Inbox", 555),
         focus_request("555")},
        {"SharedPidWithoutMatchingTextIsNamedByPid", row("firefox: Closed tab", 100),
         focus_request("100"), false, true},
        {"SharedPidWithoutDescriptionIsNamedByPid", row(std::nullopt, 100), focus_request("100"),
         false, true},
        {"TextMatchesOnlyWhole", row("firefox: Inbo", 100), focus_request("100"), false, true},
        {"AddressWithoutZeroXIsNotSent", row("foot: ~", 300), focus_request("300")},
        {"AddressWithANonHexDigitIsNotSent", row("foot: ssh", 301), focus_request("301")},
        {"OrdinalPastTheListFallsBackToTheFirstWithTheText",
         row("firefox: News", (std::uint64_t{9} << 32) + 100), focus_address("0x55004")},
        {"FirstOfThreeSameTextWindows", row("foot: ~", same_text_id(700, 0)),
         focus_address("0x57a")},
        {"SecondOfThreeSameTextWindows", row("foot: ~", same_text_id(700, 1)),
         focus_address("0x57b")},
        {"ThirdOfThreeSameTextWindows", row("foot: ~", same_text_id(700, 2)),
         focus_address("0x57c")},
        {"FourthOfThreeFallsBackToTheFirst", row("foot: ~", same_text_id(700, 3)),
         focus_address("0x57a")},
        {"NoPidIsNamedByAddressEvenAlone", row("Xwayland: menu", same_text_id(-1, 0)),
         focus_address("0x57d")},
        {"NoPidWithoutMatchingTextIsNamedByPid", row("Xwayland: gone", same_text_id(-1, 0)),
         focus_request("4294967295"), true},
        {"PidZeroIsNamedByAddress", row("steam: Friends", 0), focus_address("0x57e")},
        {"AbsentIdIsPidZero", row("steam: Friends", std::nullopt), focus_address("0x57e")},
        {"AddressOfSeventeenHexDigitsIsNotSent", row("foot: wide", 702), focus_request("702")},
        {"AddressOfSixteenHexDigitsIsSent", row("foot: narrow", 702),
         focus_address("0x1234567890abcdef")},
    };
}

class WindowChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(WindowChoice, ListFirstThenTheChosenWindowByAddressOrItsProcessByPid) {
    const ChoiceCase& c = GetParam();
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(session()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    Chosen chosen = choose(host, c.chosen);
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(simulator.requests(), list_then(c.focus));
    EXPECT_EQ(chosen.err,
              c.refused   ? "Sed: DispatchRejected(\"No such window found\")\n"
              : c.guessed ? "The chosen window is gone and none of process 100's 3 windows shows "
                            "its text; focusing pid:100, whichever of them the compositor picks\n"
                          : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowChoice, ::testing::ValuesIn(choice_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(WindowChoiceListFails, TheProcessIsNamedByPidAndTheFailedListSaysNothing) {
    // Every request is answered "ok": not a window list, but an acknowledgement.
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, answering("ok")));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    Chosen chosen = choose(host, row("firefox: Inbox", 100));
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(simulator.requests(), list_then(focus_request("100")));
    EXPECT_EQ(chosen.err, "");
}

TEST(SameTextWindows, EachRowCarriesItsOrdinalAndReachesItsOwnWindow) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(session()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    auto rows = host.query("foot: ~", QUERY_TIMEOUT);
    ASSERT_TRUE(rows) << rows.error();
    std::vector<Row> same;
    for (const Row& r : rows.value()) {
        if (r.description == "foot: ~" && r.id && static_cast<std::uint32_t>(*r.id) == 700) {
            same.push_back(r);
        }
    }
    ASSERT_EQ(same.size(), 3u);
    std::vector<std::string> focused;
    for (std::uint64_t k = 0; k < 3; ++k) {
        EXPECT_EQ(same[k].id, same_text_id(700, k));
        simulator.clear_requests();
        Chosen chosen = choose(host, same[k]);
        ASSERT_TRUE(chosen.selected) << chosen.selected.error();
        EXPECT_EQ(chosen.err, "");
        const std::vector<std::string> requests = simulator.requests();
        ASSERT_EQ(requests.size(), 2u);
        focused.push_back(requests[1]);
    }
    EXPECT_EQ(focused, (std::vector<std::string>{focus_address("0x57a"), focus_address("0x57b"),
                                                 focus_address("0x57c")}));
}

// A session of today's compositor: the socket under the runtime directory,
// windows in today's shape, a browser with three windows.
TEST(CurrentReleaseSession, ChoosingTheBrowsersSecondWindowFocusesThatWindow) {
    ConfigDir runtime("tessaly-runtime");
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(10, 1, sim::Schema::Current);
    sim::Simulator simulator(sim::SimulatorOptions{{}, {}, b, runtime.path()});
    auto started = simulator.start();
    ASSERT_TRUE(started) << started.error();
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", simulator.signature().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    auto rows = host.query("firefox", QUERY_TIMEOUT);
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_GE(rows.value().size(), 3u);
    const Row second = rows.value()[1];
    ASSERT_EQ(second.description.value_or("").rfind("firefox: ", 0), 0u);
    ASSERT_EQ(second.id, rows.value()[0].id) << "the browser's windows share one process";

    Chosen chosen = choose(host, second);
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(chosen.err, "");
    const std::vector<std::string> requests = simulator.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], "j/clients");
    // The address of the list's third window: the browser's second.
    const std::string list = b.clients_json;
    std::size_t at = 0;
    for (int window = 0; window < 3; ++window) {
        // A window's own key, four spaces in; its workspace's is deeper.
        at = list.find("\n    \"address\": \"", at) + 17;
    }
    EXPECT_EQ(requests[2], focus_address(list.substr(at, list.find('"', at) - at)));
    ::unsetenv("XDG_RUNTIME_DIR");
}

// How the compositor answers the first focus request, and what follows.
struct LuaCase {
    std::string name;
    sim::ConfigLanguage language;
    std::chrono::milliseconds latency;
    Row chosen;
    std::vector<std::string> requests;
    // Empty: the focus succeeded and nothing is written. Otherwise how the
    // one "Sed: " line begins.
    std::string sed;
};

void PrintTo(const LuaCase& c, std::ostream* os) {
    *os << c.name;
}

std::string lua_focus(std::string_view selector) {
    return "j/dispatch hl.dsp.focus({ window = \"" + std::string(selector) + "\" })";
}

std::vector<LuaCase> lua_cases() {
    using sim::ConfigLanguage;
    return {
        {"Ok", ConfigLanguage::Classic, 0ms, row("kitty: htop", 4242),
         list_then(focus_request("4242")), ""},
        {"PlainRefusal", ConfigLanguage::Classic, 0ms, row("kitty: htop", 999),
         list_then(focus_request("999")), "Sed: DispatchRejected(\"No such window found\")"},
        {"LuaNote", ConfigLanguage::Lua, 0ms, row("kitty: htop", 4242),
         {"j/clients", focus_request("4242"), lua_focus("pid:4242")}, ""},
        {"LuaNoteForAnAddress", ConfigLanguage::Lua, 0ms, row("firefox: News", 100),
         {"j/clients", focus_address("0x55004"), lua_focus("address:0x55004")}, ""},
        {"LuaNoteThenSecondRefused", ConfigLanguage::Lua, 0ms, row("kitty: htop", 999),
         {"j/clients", focus_request("999"), lua_focus("pid:999")},
         "Sed: DispatchRejected(\"hl.focus: window not found\")"},
        // Each reply takes 3 s: the list gives up after its 1 s, the classic
        // refusal comes at 4 s, and the Lua request has 1 s of the 5 s left.
        {"LuaNoteThenSecondTimesOut", ConfigLanguage::Lua, 3000ms, row("kitty: htop", 4242),
         {"j/clients", focus_request("4242"), lua_focus("pid:4242")}, "Sed: SocketIo("},
    };
}

class LuaFocus : public ::testing::TestWithParam<LuaCase> {};

TEST_P(LuaFocus, FirstReplyDecidesWhetherTheLuaFormFollows) {
    const LuaCase& c = GetParam();
    sim::Behaviour b = listing(clients_json(session()));
    b.config_language = c.language;
    b.latency = c.latency;
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, b));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    const auto began = std::chrono::steady_clock::now();
    Chosen chosen = choose(host, c.chosen);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(simulator.requests(), c.requests);
    if (c.sed.empty()) {
        EXPECT_EQ(chosen.err, "");
    } else {
        const std::vector<std::string> lines = sed_lines(chosen.err);
        ASSERT_EQ(lines.size(), 1u) << chosen.err;
        EXPECT_EQ(lines[0].rfind(c.sed, 0), 0u) << lines[0];
        EXPECT_EQ(chosen.err, lines[0] + "\n");
    }
    // Whatever happens, one choice spends at most the one 5 s bound.
    EXPECT_LT(took, 5s + 3s);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaFocus, ::testing::ValuesIn(lua_cases()),
                         [](const auto& info) { return info.param.name; });

// Today's compositor configured in Lua, whose note about the classic text is
// worded anew: the first choice is refused in the classic form and focused
// in Lua; every later choice on that compositor is sent in Lua alone.
TEST(TodaysLuaCompositor, ARewordedNoteStillFocusesAndLaterChoicesSpeakLuaFirst) {
    ConfigDir runtime("tessaly-runtime");
    sim::Behaviour b = listing(clients_json(session()));
    b.config_language = sim::ConfigLanguage::Lua;
    b.lua_note = " -> Hint: dispatchers are Lua functions in this release.";
    sim::Simulator simulator(sim::SimulatorOptions{{}, {}, b, runtime.path()});
    auto started = simulator.start();
    ASSERT_TRUE(started) << started.error();
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", simulator.signature().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    Chosen first = choose(host, row("kitty: htop", 4242));
    ASSERT_TRUE(first.selected) << first.selected.error();
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(simulator.requests(), (std::vector<std::string>{"j/clients", focus_request("4242"),
                                                              lua_focus("pid:4242")}));

    simulator.clear_requests();
    Chosen second = choose(host, row("firefox: News", 100));
    ASSERT_TRUE(second.selected) << second.selected.error();
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(simulator.requests(),
              (std::vector<std::string>{"j/clients", lua_focus("address:0x55004")}));
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(HangingCompositor, CostsAChoiceOneBoundNotTwo) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(
        serve(simulator, faulty(clients_json(session()), sim::Fault::NeverAnswer)));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    const auto began = std::chrono::steady_clock::now();
    Chosen chosen = choose(host, row("kitty: htop", 4242));
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(simulator.requests(), list_then(focus_request("4242")));
    const std::vector<std::string> lines = sed_lines(chosen.err);
    ASSERT_EQ(lines.size(), 1u) << chosen.err;
    EXPECT_EQ(lines[0].rfind("Sed: SocketIo(", 0), 0u) << lines[0];
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 5s + 3s);
}

}  // namespace
}  // namespace tessaly::host
