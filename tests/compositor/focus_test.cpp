/*
 * Checks how a choice of window becomes a dispatch command and how focus_window turns the
 * compositor's reply into success or an error. The text cases need no compositor; the others send
 * through the simulator and often compare the recorded requests, because their number and order
 * matter as much as the result. The central rule is when a refused classic command is followed by
 * its Lua form: at /tmp only if the reply carries the Lua note, under the runtime directory after
 * any refusal. An instance that has accepted the Lua form is asked in Lua alone from then on, so a
 * case that expects the classic request first needs a fresh instance.
 */
#include "compositor/focus/focus.hpp"

#include <stdlib.h>

#include <optional>

#include "sim_clients.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

// The last two rows lie above the largest signed 32-bit value. Passed through a signed type they
// would come out as -2147483648 and -1.
TEST(FocusCommand, ProcessIdIsWrittenInDecimalWithoutSignOrPadding) {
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

// The mixed case of 0xABCdef has to survive, so the address is neither parsed nor lowercased on
// its way into the command.
TEST(FocusCommand, AddressIsWrittenAsSent) {
    EXPECT_EQ(focus_command_text(WindowSelector::address("0x55d4a6e0b9c0")),
              "dispatch focuswindow address:0x55d4a6e0b9c0");
    EXPECT_EQ(focus_command_text(WindowSelector::address("0xABCdef")),
              "dispatch focuswindow address:0xABCdef");
}

TEST(FocusCommand, LuaFormNamesTheSameWindowInAStringLiteral) {
    EXPECT_EQ(lua_focus_command_text(WindowSelector::process_id(4242)),
              "dispatch hl.dsp.focus({ window = \"pid:4242\" })");
    EXPECT_EQ(lua_focus_command_text(WindowSelector::address("0x55d4a6e0b9c0")),
              "dispatch hl.dsp.focus({ window = \"address:0x55d4a6e0b9c0\" })");
}

// The whole text must match, because an accepted address can be placed inside a quoted Lua string.
// The last row is four bytes long and ends in a NUL: a check that stopped at the NUL would see
// "0x5" and accept it.
TEST(FocusCommand, OnlyZeroXAndHexDigitsMakeAnAddress) {
    const std::vector<std::pair<std::string, bool>> table = {
        {"0x55d4a6e0b9c0", true},
        {"0xABCDEF0123", true},
        {"0x0", true},
        {"0x", false},
        {"55d4a6e0b9c0", false},
        {"0X55", false},
        {"0x55g", false},
        {"0x55 ", false},
        {" 0x55", false},
        {"0x55\"", false},
        {"", false},
        {std::string("0x5\0", 4), false},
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
    // The same count and seed as the list above give the pid of window 13 without parsing the
    // JSON. Changing one call without the other would look up a process that may not be listed.
    const std::int32_t pid = sim::generated_pids(20, 9)[13];
    auto focused = focus_window(WindowSelector::process_id(static_cast<std::uint32_t>(pid)));
    ASSERT_TRUE(focused.ok()) << focused.error().debug();
    EXPECT_EQ(sim_->requests(),
              std::vector<std::string>{"j/dispatch focuswindow pid:" + std::to_string(pid)});
}

// The reply is compared whole, without trimming or ignoring case. An empty reply, which is what a
// connection closed without an answer yields, is therefore a refusal, and the reply is kept
// unchanged as the error's detail.
TEST_F(FocusWindow, OnlyTheExactAcknowledgementIsSuccess) {
    const std::vector<std::pair<std::string, bool>> replies = {
        {"ok", true},   {"", false},    {"ok\n", false}, {"Ok", false},
        {"ok.", false}, {" ok", false}, {"okok", false}, {"unknown request", false},
    };
    for (const auto& [reply, acknowledged] : replies) {
        behave(raw(reply));
        auto focused = focus_window(WindowSelector::process_id(1));
        EXPECT_EQ(focused.ok(), acknowledged) << '"' << reply << '"';
        // Both conditions are needed: if a wrong reply were taken for success, the check above
        // reports it, and there would be no error to read here.
        if (!acknowledged && !focused.ok()) {
            EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
            EXPECT_EQ(focused.error().detail, reply);
        }
    }
}

// A compositor configured in Lua reads the classic text as Lua and says so.
constexpr std::string_view LUA_REFUSAL =
    "[string \"return hl.dispatch(focuswindow pid:7)\"]:1: ')' expected near 'pid'\n\n"
    " \u2192 Note: dispatch in lua is a shorthand for hl.dispatch(...), your syntax might need "
    "to be updated.";

// At /tmp, the specified place, a refusal is final unless it says the
// compositor reads Lua.
TEST_F(FocusWindow, AtTmpTheLuaNoteGetsOneMoreRequestInLuaAndNoOtherReplyDoes) {
    struct Case {
        std::string name;
        std::string reply;
        std::vector<std::string> requests;
    };
    const std::string classic = "j/dispatch focuswindow pid:7";
    const std::string lua = "j/dispatch hl.dsp.focus({ window = \"pid:7\" })";
    // The second and third rows show that the note is matched with its case and needs more than
    // "dispatch in lua is a shorthand". A looser match would send a second request for them and
    // break the expected list.
    const std::vector<Case> cases = {
        {"plain refusal", "No such window found", {classic}},
        {"note text cut short", "dispatch in lua is a shorthand", {classic}},
        {"note in another case", "Dispatch In Lua Is A Shorthand For hl.dispatch", {classic}},
        // Every request is answered with the note: the Lua form is sent once, and
        // its refusal is the result.
        {"the note", std::string(LUA_REFUSAL), {classic, lua}},
    };
    for (const Case& c : cases) {
        // One simulator serves every row, so the requests of the row before must be dropped first.
        sim_->clear_requests();
        behave(raw(c.reply));
        auto focused = focus_window(WindowSelector::process_id(7));
        ASSERT_FALSE(focused.ok()) << c.name;
        EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected) << c.name;
        EXPECT_EQ(focused.error().detail, c.reply) << c.name;
        EXPECT_EQ(sim_->requests(), c.requests) << c.name;
    }
}

// A compositor serving under its runtime directory, as every release since
// v0.40 does, configured as `language` says.
class FocusAtRuntimeDir : public ::testing::Test {
  protected:
    // serve and listed_pid must use the same count, seed and schema, or the pid would not belong
    // to the list being served.
    static constexpr std::size_t WINDOWS = 12;

    // The FocusWindow cases in this process work at /tmp, so the variable must not outlive a case
    // that set it.
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // Without a note the simulator keeps its own wording, while an empty note stands for a refusal
    // that carries none. Each call replaces the simulator, which gives focus_window an instance it
    // has not asked before. The ASSERT inside returns only from this function, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void serve(sim::ConfigLanguage language, std::optional<std::string> note = std::nullopt) {
        sim::Behaviour b;
        b.clients_json = sim::generate_clients_json(WINDOWS, 5, sim::Schema::Current);
        b.config_language = language;
        b.lua_note = std::move(note);
        sim_ = std::make_unique<sim::Simulator>(sim::SimulatorOptions{{}, {}, b, dir_.path()});
        auto started = sim_->start();
        ASSERT_TRUE(started.ok()) << started.error();
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", sim_->signature().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }

    // In current lists a nameless window has pid -1, which this cast would turn into 4294967295,
    // so check the window before choosing another index.
    static std::uint32_t listed_pid() {
        return static_cast<std::uint32_t>(sim::generated_pids(WINDOWS, 5, sim::Schema::Current)[7]);
    }
    static std::string classic(std::uint32_t pid) {
        return "j/dispatch focuswindow pid:" + std::to_string(pid);
    }
    // Spelled out here and not built with lua_focus_command_text, so a change to that text shows
    // up as a difference.
    static std::string lua(std::uint32_t pid) {
        return "j/dispatch hl.dsp.focus({ window = \"pid:" + std::to_string(pid) + "\" })";
    }

    // Declared before sim_ because members are destroyed in reverse order: the simulator goes
    // first, while its directory still exists.
    testing::TempDir dir_;
    std::unique_ptr<sim::Simulator> sim_;
};

// Today's releases word their refusal as they please: the Lua form follows
// any refusal of the classic text there, and its reply is the answer.
TEST_F(FocusAtRuntimeDir, AnyRefusalOfTheClassicTextIsFollowedByTheLuaFormOnce) {
    struct Case {
        std::string name;
        sim::ConfigLanguage language;
        std::optional<std::string> note;
        bool listed;
        bool classic_only;
        // Empty: focused.
        std::string refusal;
    };
    using sim::ConfigLanguage;
    // In the last row a classic compositor refuses a missing window. That refusal does not tell
    // which language it reads, so the Lua form is sent there too, and the answer to that second
    // request becomes the detail.
    const std::vector<Case> cases = {
        {"today's note", ConfigLanguage::Lua, std::nullopt, true, false, ""},
        {"a reworded note", ConfigLanguage::Lua, " -> Hint: dispatchers are Lua calls now.", true,
         false, ""},
        {"no note at all", ConfigLanguage::Lua, "", true, false, ""},
        {"Lua, window gone", ConfigLanguage::Lua, std::nullopt, false, false,
         "hl.focus: window not found"},
        {"classic configuration", ConfigLanguage::Classic, std::nullopt, true, true, ""},
        {"classic configuration, window gone", ConfigLanguage::Classic, std::nullopt, false, false,
         "unknown request"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(serve(c.language, c.note)) << c.name;
        // 4000000000 is larger than the greatest signed 32-bit value, 2147483647, so no positive
        // pid in the list can equal it.
        const std::uint32_t pid = c.listed ? listed_pid() : 4000000000u;
        auto focused = focus_window(WindowSelector::process_id(pid));
        EXPECT_EQ(focused.ok(), c.refusal.empty()) << c.name;
        if (!focused.ok()) {
            EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected) << c.name;
            EXPECT_EQ(focused.error().detail, c.refusal) << c.name;
        }
        const std::vector<std::string> sent =
            c.classic_only ? std::vector<std::string>{classic(pid)}
                           : std::vector<std::string>{classic(pid), lua(pid)};
        EXPECT_EQ(sim_->requests(), sent) << c.name;
    }
}

TEST_F(FocusAtRuntimeDir, AnInstanceThatAnsweredInLuaIsAskedInLuaFirstAndOnly) {
    ASSERT_NO_FATAL_FAILURE(serve(sim::ConfigLanguage::Lua, " -> reworded"));
    const std::uint32_t pid = listed_pid();
    // This first call costs two requests, classic and then Lua. They are cleared afterwards so
    // that the list checked below holds only what was sent once the instance was known to read
    // Lua.
    ASSERT_TRUE(focus_window(WindowSelector::process_id(pid)).ok());
    sim_->clear_requests();

    // Every later choice costs one exchange, an address too; a refusal of the
    // Lua form by an instance that reads Lua is final.
    EXPECT_TRUE(focus_window(WindowSelector::process_id(pid)).ok());
    EXPECT_FALSE(focus_window(WindowSelector::address("0xabc")).ok());
    auto gone = focus_window(WindowSelector::process_id(4000000000u));
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().detail, "hl.focus: window not found");
    EXPECT_EQ(sim_->requests(),
              (std::vector<std::string>{lua(pid),
                                        "j/dispatch hl.dsp.focus({ window = \"address:0xabc\" })",
                                        lua(4000000000u)}));

    // Another instance, though configured the same, has not answered yet.
    ASSERT_NO_FATAL_FAILURE(serve(sim::ConfigLanguage::Lua));
    // The pid is still right for the new instance because both lists come from the same count and
    // seed. Two requests show that the knowledge belongs to the instance and not to the process or
    // the configuration.
    ASSERT_TRUE(focus_window(WindowSelector::process_id(pid)).ok());
    EXPECT_EQ(sim_->requests(), (std::vector<std::string>{classic(pid), lua(pid)}));
}

// At /tmp a reworded note is a refusal like any other: one request, its
// reply the answer, as the specified compositor's refusals are.
TEST_F(FocusWindow, AtTmpARewordedNoteIsFinal) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(12, 5);
    b.config_language = sim::ConfigLanguage::Lua;
    b.lua_note = " -> Hint: dispatchers are Lua calls now.";
    behave(b);
    // The window is listed, so the refusal comes from the language alone. Even so, only the
    // classic request may be recorded.
    const auto pid = static_cast<std::uint32_t>(sim::generated_pids(12, 5)[3]);
    auto focused = focus_window(WindowSelector::process_id(pid));
    ASSERT_FALSE(focused.ok());
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
    EXPECT_EQ(sim_->requests(),
              std::vector<std::string>{"j/dispatch focuswindow pid:" + std::to_string(pid)});
}

// The quote in this address would close the Lua string and let the rest run as code. The reply
// carries the note that normally brings a second request, so a count of 1 shows that the address
// itself held the Lua form back.
TEST_F(FocusWindow, AnAddressThatCouldLeaveTheLuaStringIsNotSentInLua) {
    behave(raw(std::string(LUA_REFUSAL)));
    auto focused = focus_window(WindowSelector::address("0x1\"}) os.exit() --"));
    ASSERT_FALSE(focused.ok());
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
    EXPECT_EQ(sim_->requests().size(), 1u);
}

TEST_F(FocusWindow, UnlistedProcessIsRefusedWithTheCompositorsText) {
    auto focused = focus_window(WindowSelector::process_id(4294967295u));
    ASSERT_FALSE(focused.ok());
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
    EXPECT_EQ(focused.error().detail, "No such window found");
    EXPECT_EQ(focused.error().debug(), "DispatchRejected(\"No such window found\")");
}

// The reply is not "ok" either, yet the error must stay InvalidUtf8 with its offset of 1 and not
// turn into DispatchRejected. The same holds for SocketIo once the simulator has stopped.
TEST_F(FocusWindow, ExchangeFailuresComeBackUnchanged) {
    behave(raw("o\xffk"));
    auto bad_utf8 = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(bad_utf8.ok());
    EXPECT_EQ(bad_utf8.error().kind, CompositorErrorKind::InvalidUtf8);
    EXPECT_EQ(bad_utf8.error().offset, 1u);

    sim_->stop();
    auto unreachable = focus_window(WindowSelector::process_id(1));
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().kind, CompositorErrorKind::SocketIo);
}

// An unset signature differs from an empty one: the empty one still yields a path to try, while
// here a line goes to standard error and no connection is made.
TEST_F(FocusWindow, WithoutSignatureNothingIsSent) {
    ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    testing::StderrCapture err;
    auto focused = focus_window(WindowSelector::process_id(1));
    EXPECT_EQ(err.text(), "Is hyprland running?\n");
    ASSERT_FALSE(focused.ok());
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(sim_->connection_count(), 0u);
}

}  // namespace
}  // namespace tessaly::compositor
