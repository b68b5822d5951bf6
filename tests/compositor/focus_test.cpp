/*
 * Pins down the text sent to focus a window and the way focus_window judges the answer. The first
 * tests call the text builders and the address check directly, without a connection. The rest run
 * against the simulator: behave() sets the reply, focus_window sends its request, and the test
 * compares the result with the requests the simulator recorded. A reply is either the exact
 * acknowledgement or an error that carries its text, and one particular refusal leads to a second
 * request in Lua form.
 */
#include "compositor/focus.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

TEST(FocusCommand, ProcessIdIsWrittenInDecimalWithoutSignOrPadding) {
    // The last two values are those a signed 32-bit conversion would spoil: 2147483648 is one past
    // its maximum, and 4294967295 would print as -1.
    const std::vector<std::pair<std::uint32_t, std::string>> table = {
        {0, "dispatch focuswindow pid:0"},
        {7, "dispatch focuswindow pid:7"},
        {1234, "dispatch focuswindow pid:1234"},
        {2147483648u, "dispatch focuswindow pid:2147483648"},
        {4294967295u, "dispatch focuswindow pid:4294967295"},
    };
    for (const auto& [pid, text] : table) {
        EXPECT_EQ(focus_command_text(WindowSelector::process_id(pid)), text);
    }
}

TEST(FocusCommand, AddressIsWrittenAsSent) {
    EXPECT_EQ(focus_command_text(WindowSelector::address("0x55d4a6e0b9c0")),
              "dispatch focuswindow address:0x55d4a6e0b9c0");
    // Mixed case must survive, so the builder may not normalise the digits.
    EXPECT_EQ(focus_command_text(WindowSelector::address("0xABCdef")),
              "dispatch focuswindow address:0xABCdef");
}

TEST(FocusCommand, LuaFormNamesTheSameWindowInAStringLiteral) {
    EXPECT_EQ(lua_focus_command_text(WindowSelector::process_id(4242)),
              "dispatch hl.dsp.focus({ window = \"pid:4242\" })");
    EXPECT_EQ(lua_focus_command_text(WindowSelector::address("0x55d4a6e0b9c0")),
              "dispatch hl.dsp.focus({ window = \"address:0x55d4a6e0b9c0\" })");
}

TEST(FocusCommand, OnlyZeroXAndHexDigitsMakeAnAddress) {
    // "0x" fails for want of a digit and "0X55" for its capital X. The last row passes an explicit
    // length of 4 to keep the NUL byte; built from a plain C string it would stop at "0x5" and be
    // valid.
    const std::vector<std::pair<std::string, bool>> table = {
        {"0x55d4a6e0b9c0", true}, {"0xABCDEF0123", true}, {"0x0", true},
        {"0x", false},           {"55d4a6e0b9c0", false}, {"0X55", false},
        {"0x55g", false},        {"0x55 ", false},        {" 0x55", false},
        {"0x55\"", false},       {"", false},             {std::string("0x5\0", 4), false},
    };
    for (const auto& [address, valid] : table) {
        EXPECT_EQ(is_hex_address(address), valid) << '"' << address << '"';
    }
}

using FocusWindow = testing::SimulatorTest;

TEST_F(FocusWindow, ListedWindowIsFocusedWithOneJsonRequest) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(20, 9);
    behave(b);
    // Count and seed must match those given to generate_clients_json above, or the pid taken from
    // index 13 may not belong to a listed window.
    const std::int32_t pid = sim::generated_pids(20, 9)[13];
    auto focused = focus_window(WindowSelector::process_id(static_cast<std::uint32_t>(pid)));
    ASSERT_TRUE(focused.ok()) << focused.error().debug();
    EXPECT_EQ(sim_->requests(),
              std::vector<std::string>{"j/dispatch focuswindow pid:" + std::to_string(pid)});
}

TEST_F(FocusWindow, OnlyTheExactAcknowledgementIsSuccess) {
    // Near misses show that the reply is neither trimmed, nor compared without case, nor matched
    // by prefix: "ok\n", "Ok" and "okok" are all refusals.
    const std::vector<std::pair<std::string, bool>> replies = {
        {"ok", true},   {"", false},    {"ok\n", false}, {"Ok", false},
        {"ok.", false}, {" ok", false}, {"okok", false}, {"unknown request", false},
    };
    for (const auto& [reply, acknowledged] : replies) {
        behave(raw(reply));
        auto focused = focus_window(WindowSelector::process_id(1));
        EXPECT_EQ(focused.ok(), acknowledged) << '"' << reply << '"';
        // The error is read only when there is one, so a wrong success is reported by the check
        // above without touching error().
        if (!acknowledged && !focused.ok()) {
            EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
            // The detail is the reply unchanged, including its newline or, for the empty reply, an
            // empty string.
            EXPECT_EQ(focused.error().detail, reply);
        }
    }
}

// A compositor configured in Lua reads the classic text as Lua and says so.
constexpr std::string_view LUA_REFUSAL =
    "[string \"return hl.dispatch(focuswindow pid:7)\"]:1: ')' expected near 'pid'\n\n"
    " \u2192 Note: dispatch in lua is a shorthand for hl.dispatch(...), your syntax might need "
    "to be updated.";

TEST_F(FocusWindow, TheLuaNoteGetsOneMoreRequestInLuaAndNoOtherReplyDoes) {
    struct Case {
        std::string name;
        std::string reply;
        std::vector<std::string> requests;
    };
    const std::string classic = "j/dispatch focuswindow pid:7";
    const std::string lua = "j/dispatch hl.dsp.focus({ window = \"pid:7\" })";
    const std::vector<Case> cases = {
        {"plain refusal", "No such window found", {classic}},
        {"note text cut short", "dispatch in lua is a shorthand", {classic}},
        {"note in another case", "Dispatch In Lua Is A Shorthand For hl.dispatch", {classic}},
        // Every request is answered with the note: the Lua form is sent once, and
        // its refusal is the result.
        {"the note", std::string(LUA_REFUSAL), {classic, lua}},
    };
    for (const Case& c : cases) {
        // One simulator serves all the cases, so earlier requests are dropped to let each case
        // compare only its own.
        sim_->clear_requests();
        behave(raw(c.reply));
        auto focused = focus_window(WindowSelector::process_id(7));
        ASSERT_FALSE(focused.ok()) << c.name;
        EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected) << c.name;
        EXPECT_EQ(focused.error().detail, c.reply) << c.name;
        EXPECT_EQ(sim_->requests(), c.requests) << c.name;
    }
}

TEST_F(FocusWindow, AnAddressThatCouldLeaveTheLuaStringIsNotSentInLua) {
    behave(raw(std::string(LUA_REFUSAL)));
    // The quote in this address would close the Lua string literal and leave the rest to be read
    // as code. The reply is the note that normally triggers the Lua form, so a count of one shows
    // that the address alone stopped the second request.
    auto focused = focus_window(WindowSelector::address("0x1\"}) os.exit() --"));
    ASSERT_FALSE(focused.ok());
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
    EXPECT_EQ(sim_->requests().size(), 1u);
}

TEST_F(FocusWindow, UnlistedProcessIsRefusedWithTheCompositorsText) {
    // No behave() call here: the refusal comes from the simulator's default behaviour.
    auto focused = focus_window(WindowSelector::process_id(4294967295u));
    ASSERT_FALSE(focused.ok());
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
    EXPECT_EQ(focused.error().detail, "No such window found");
    EXPECT_EQ(focused.error().debug(), "DispatchRejected(\"No such window found\")");
}

TEST_F(FocusWindow, ExchangeFailuresComeBackUnchanged) {
    behave(raw("o\xffk"));
    auto bad_utf8 = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(bad_utf8.ok());
    EXPECT_EQ(bad_utf8.error().kind, CompositorErrorKind::InvalidUtf8);
    // The offset is a zero-based byte index: "o" is byte 0 and the bad 0xff is byte 1.
    EXPECT_EQ(bad_utf8.error().offset, 1u);

    // Stopping comes last because nothing after it in this test can get a reply.
    sim_->stop();
    auto unreachable = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().kind, CompositorErrorKind::SocketIo);
}

TEST_F(FocusWindow, WithoutSignatureNothingIsSent) {
    ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    testing::StderrCapture err;
    auto focused = focus_window(WindowSelector::process_id(1));
    EXPECT_EQ(err.text(), "Is hyprland running?\n");
    ASSERT_FALSE(focused.ok());
    // A missing signature has the same kind as an unreachable socket; the zero connection count
    // tells that it failed before connecting.
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(sim_->connection_count(), 0u);
}

}  // namespace
}  // namespace tessaly::compositor
