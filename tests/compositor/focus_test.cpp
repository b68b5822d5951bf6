#include "compositor/focus.hpp"
#include "support.hpp"

namespace tessaly::compositor {
namespace {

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

using FocusWindow = testing::SimulatorTest;

TEST_F(FocusWindow, ListedWindowIsFocusedWithOneJsonRequest) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(20, 9);
    behave(b);
    const std::int32_t pid = sim::generated_pids(20, 9)[13];
    auto focused = focus_window(WindowSelector::process_id(static_cast<std::uint32_t>(pid)));
    ASSERT_TRUE(focused.ok()) << focused.error().debug();
    EXPECT_EQ(sim_->requests(),
              std::vector<std::string>{"j/dispatch focuswindow pid:" + std::to_string(pid)});
}

TEST_F(FocusWindow, OnlyTheExactAcknowledgementIsSuccess) {
    const std::vector<std::pair<std::string, bool>> replies = {
        {"ok", true},   {"", false},    {"ok\n", false}, {"Ok", false},
        {"ok.", false}, {" ok", false}, {"okok", false}, {"unknown request", false},
    };
    for (const auto& [reply, acknowledged] : replies) {
        behave(raw(reply));
        auto focused = focus_window(WindowSelector::process_id(1));
        EXPECT_EQ(focused.ok(), acknowledged) << '"' << reply << '"';
        if (!acknowledged && !focused.ok()) {
            EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected);
            EXPECT_EQ(focused.error().detail, reply);
        }
    }
}

TEST_F(FocusWindow, UnlistedProcessIsRefusedWithTheCompositorsText) {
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
    EXPECT_EQ(bad_utf8.error().offset, 1u);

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
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::SocketIo);
    EXPECT_EQ(sim_->connection_count(), 0u);
}

}  // namespace
}  // namespace tessaly::compositor
