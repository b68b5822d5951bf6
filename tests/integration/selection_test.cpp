// Choosing a row through the real plugin: the focus command the compositor
// simulator receives, the result the host gets, and what reaches standard
// error when the focus request fails. Each test runs in its own process, so
// each may point HYPRLAND_INSTANCE_SIGNATURE at its own simulator.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "support/windows.hpp"
#include "support/plugin_host.hpp"
#include "choosing.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;
using namespace search::testing_windows;

constexpr auto QUERY_TIMEOUT = std::chrono::seconds(10);

// The simulator acknowledges a focus only for a pid it lists.
const std::vector<Window>& listed() {
    static const std::vector<Window> windows = {
        {"kitty", "htop", 4242}, {"firefox", "Mozilla Firefox", 0}, {"mpv", "film.mkv", -1}};
    return windows;
}

struct SelectionCase {
    std::string name;
    Row row;
    std::string pid;  // as written in the focus command
    bool acknowledged;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

Row with_id(std::optional<uint64_t> id) {
    return Row{"Hyprland", "kitty: htop", false, "kitty", id};
}

std::vector<SelectionCase> selection_cases() {
    return {
        {"Pid", with_id(4242), "4242", true},
        {"IdAbsentMeansPidZero", with_id(std::nullopt), "0", true},
        {"NegativePidComesBackUnsigned", with_id(UINT64_MAX), "4294967295", false},
        {"OnlyTheLow32BitsCount", with_id(uint64_t{1} << 32), "0", true},
        {"HighBitsIgnoredAboveAPid", with_id((uint64_t{7} << 32) + 4242), "4242", true},
        {"DisplayFieldsPlayNoPart", Row{"another title", std::nullopt, true, std::nullopt, 4242},
         "4242", true},
        {"DisplayFieldsOfAnotherWindow",
         Row{"Hyprland", "firefox: Mozilla Firefox", false, "firefox", 4242}, "4242", true},
    };
}

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, FocusesTheRowsProcessAndCloses) {
    const SelectionCase& c = GetParam();
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(listed()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const StringAccount before = host_string_account();

    Chosen chosen = choose(host, c.row);
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(simulator.requests(), list_then(focus_request(c.pid)));
    if (c.acknowledged) {
        EXPECT_EQ(chosen.err, "");
    } else {
        EXPECT_EQ(sed_lines(chosen.err).size(), 1u) << chosen.err;
    }
    // Every string of the row went back through the host's table once.
    const StringAccount after = settled_account(before.live());
    EXPECT_EQ(after.destroyed - before.destroyed, after.made - before.made);
    EXPECT_EQ(after.faults, before.faults);
}

INSTANTIATE_TEST_SUITE_P(Cases, Selection, ::testing::ValuesIn(selection_cases()),
                         [](const auto& info) { return info.param.name; });

// A row as the search made it leads back to its window.
TEST(SelectionOfASearchRow, FocusesThatWindow) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(listed()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    auto rows = host.query("htop", QUERY_TIMEOUT);
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows.value().size(), 1u);
    Chosen chosen = choose(host, rows.value()[0]);
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(chosen.err, "");
    EXPECT_EQ(simulator.requests(),
              (std::vector<std::string>{"j/clients", "j/clients", focus_request("4242")}));
}

// A failed focus request is reported on standard error and the launcher is
// told to close all the same; the plugin keeps working afterwards.
struct FailureCase {
    std::string name;
    std::function<void(sim::Simulator&)> arrange;
    std::string sed_prefix;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FailureCase> failure_cases() {
    return {
        {"SignatureUnset", [](sim::Simulator&) { ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE"); },
         "Sed: SocketIo("},
        {"NoCompositorRunning",
         [](sim::Simulator& s) {
             ::setenv("HYPRLAND_INSTANCE_SIGNATURE", s.signature().c_str(), 1);
         },
         "Sed: SocketIo("},
        {"ClosedWithoutReply",
         [](sim::Simulator& s) { serve(s, faulty("[]", sim::Fault::CloseWithoutReply)); },
         "Sed: DispatchRejected("},
        {"ClosedOnAccept",
         [](sim::Simulator& s) { serve(s, faulty("[]", sim::Fault::CloseOnAccept)); },
         "Sed: SocketIo("},
        {"NoWindowWithThatPid", [](sim::Simulator& s) { serve(s, listing("[]")); },
         "Sed: DispatchRejected("},
        {"ReplyNotUtf8", [](sim::Simulator& s) { serve(s, answering("\xff")); },
         "Sed: InvalidUtf8("},
    };
}

class SelectionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SelectionFailure, WritesSedAndCloses) {
    const FailureCase& c = GetParam();
    sim::Simulator unreachable;
    c.arrange(unreachable);
    if (HasFatalFailure()) {
        return;
    }
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const StringAccount before = host_string_account();

    Chosen chosen = choose(host, with_id(4242));
    ASSERT_TRUE(chosen.selected) << chosen.selected.error();
    EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
    const std::vector<std::string> lines = sed_lines(chosen.err);
    ASSERT_EQ(lines.size(), 1u) << chosen.err;
    EXPECT_EQ(lines[0].rfind(c.sed_prefix, 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].back(), ')') << lines[0];
    const StringAccount after = settled_account(before.live());
    EXPECT_EQ(after.destroyed - before.destroyed, after.made - before.made);

    // The host lives on, and the next choice reaches a working compositor.
    unreachable.stop();
    sim::Simulator working;
    ASSERT_NO_FATAL_FAILURE(serve(working, listing(clients_json(listed()))));
    Chosen again = choose(host, with_id(4242));
    ASSERT_TRUE(again.selected) << again.selected.error();
    EXPECT_EQ(again.selected.value().outcome, Outcome::Close);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(working.requests(), list_then(focus_request("4242")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectionFailure, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::host
