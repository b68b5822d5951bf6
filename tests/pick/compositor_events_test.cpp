// What the picker reads from the compositor's event socket: which events
// change its rows, read from the simulator's real socket.

#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "compositor-sim/simulator.hpp"
#include "compositor_events.hpp"
#include "support/environment.hpp"

namespace tessaly::pick {
namespace {

using namespace std::chrono_literals;

TEST(CompositorEvents, OnlyAWindowThatOpensClosesMovesOrIsRetitledChangesTheRows) {
    struct Case {
        const char* line_start;
        bool changes;
    };
    const Case cases[] = {
        {"openwindow>>5586d1c0,1,kitty,htop", true},
        {"closewindow>>5586d1c0", true},
        {"movewindow>>5586d1c0,2", true},
        {"movewindowv2>>5586d1c0,2,2", true},
        {"windowtitle>>5586d1c0", true},
        {"windowtitlev2>>5586d1c0,htop", true},
        {"activewindow>>kitty,htop", false},
        {"workspace>>2", false},
        {"openwindowx>>5586d1c0", false},
        {"openwindow", false},  // cut before its ">>"
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompositorEvents::changes_windows(c.line_start), c.changes) << c.line_start;
    }
}

// Reads until the socket has something, for at most a second.
bool changes_within_a_second(CompositorEvents& events) {
    const auto until = std::chrono::steady_clock::now() + 1s;
    bool changed = false;
    while (!changed && events.fd() >= 0 && std::chrono::steady_clock::now() < until) {
        pollfd p{events.fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            changed = events.read_changes();
        }
    }
    return changed;
}

TEST(CompositorEvents, ReadsTheSimulatorsEventsUntilItGoes) {
    tessaly::test::EmptyDirectory runtime;
    sim::SimulatorOptions options({}, {}, {}, runtime.path());
    options.event_socket = true;
    sim::Simulator s(options);
    ASSERT_TRUE(s.start().ok());
    tessaly::test::ScopedVariable signature("HYPRLAND_INSTANCE_SIGNATURE", s.signature());
    tessaly::test::ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path());

    CompositorEvents events;
    events.open();
    ASSERT_GE(events.fd(), 0);
    for (int i = 0; i < 500 && s.event_listeners() == 0; ++i) {
        std::this_thread::sleep_for(2ms);
    }
    s.emit_event("activewindow>>kitty,htop");
    EXPECT_FALSE(changes_within_a_second(events));
    // A title of a mebibyte arrives in many reads, more than the socket
    // holds (so it is sent while it is read); the line is one event.
    std::thread long_title([&s] { s.emit_event("windowtitlev2>>5586d1c0," + std::string(1 << 20, 'x')); });
    EXPECT_TRUE(changes_within_a_second(events));
    long_title.join();
    std::thread long_line(
        [&s] { s.emit_event("activewindow>>kitty," + std::string(1 << 20, 'y') + "openwindow>>0"); });
    EXPECT_FALSE(changes_within_a_second(events)) << "the middle of a line is not an event";
    long_line.join();

    s.stop();
    EXPECT_FALSE(changes_within_a_second(events));
    EXPECT_EQ(events.fd(), -1);
}

TEST(CompositorEvents, WithoutAnEventSocketThereIsNothingToWatch) {
    tessaly::test::EmptyDirectory runtime;
    sim::Simulator s(sim::SimulatorOptions({}, {}, {}, runtime.path()));
    ASSERT_TRUE(s.start().ok());
    tessaly::test::ScopedVariable signature("HYPRLAND_INSTANCE_SIGNATURE", s.signature());
    tessaly::test::ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path());
    CompositorEvents events;
    events.open();
    EXPECT_EQ(events.fd(), -1);
    EXPECT_FALSE(events.read_changes());
}

}  // namespace
}  // namespace tessaly::pick
