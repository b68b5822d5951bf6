// The simulator's event socket: what a change of its windows tells, and to
// whom.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compositor-sim/simulator.hpp"
#include "compositor-sim/window_events.hpp"
#include "sim_clients.hpp"

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;

// Window events are checked at two levels: as the lines computed from the list before and after a
// change, with no socket involved, and as the bytes that clients of a running simulator read.
// window() builds the JSON entries for both and pastes its arguments in unescaped, so they must
// hold no quote or backslash. The socket test starts the simulator, connects two EventClients,
// waits until both are counted as listeners and only then changes the list. The last test leaves
// the option off and expects no socket file, no connection and no listener.
std::string window(const char* address, const char* class_, const char* title, int workspace_id,
                   const char* workspace) {
    return std::string("{\"address\":\"") + address + "\",\"class\":\"" + class_ + "\",\"title\":\"" +
           title + "\",\"pid\":1,\"workspace\":{\"id\":" + std::to_string(workspace_id) +
           ",\"name\":\"" + workspace + "\"}}";
}

TEST(SimulatorEvents, AChangeOfTheListIsToldWindowByWindow) {
    const std::string before = "[" + window("0xa1", "kitty", "htop", 1, "1") + "," +
                               window("0xb2", "foot", "~", 1, "1") + "," +
                               window("0xc3", "mpv", "film", 2, "2") + "]";
    struct Case {
        const char* name;
        std::string after;
        std::vector<std::string> events;
    };
    // Addresses lose their "0x" in the events, so "0xa1" is told as a1. The title ends an
    // openwindow line, which lets "a, b" stand there with its comma. An `after` that cannot be
    // read counts as an empty list, so each window of `before` is told as closed.
    const Case cases[] = {
        {"nothing changed", before, {}},
        {"a window opened",
         "[" + window("0xa1", "kitty", "htop", 1, "1") + "," + window("0xb2", "foot", "~", 1, "1") +
             "," + window("0xc3", "mpv", "film", 2, "2") + "," +
             window("0xd4", "firefox", "a, b", -1337, "mail") + "]",
         {"openwindow>>d4,mail,firefox,a, b"}},
        {"a window closed",
         "[" + window("0xa1", "kitty", "htop", 1, "1") + "," + window("0xc3", "mpv", "film", 2, "2") +
             "]",
         {"closewindow>>b2"}},
        {"a title changed and a window moved",
         "[" + window("0xa1", "kitty", "btop", 1, "1") + "," + window("0xb2", "foot", "~", 3, "3") +
             "," + window("0xc3", "mpv", "film", 2, "2") + "]",
         {"windowtitle>>a1", "windowtitlev2>>a1,btop", "movewindow>>b2,3", "movewindowv2>>b2,3,3"}},
        {"the list cannot be read", "[{",
         {"closewindow>>a1", "closewindow>>b2", "closewindow>>c3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::detail::window_events(before, c.after), c.events) << c.name;
    }
}

// A client of the event socket: the lines it has read.
class EventClient {
  public:
    explicit EventClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~EventClient() { ::close(fd_); }
    bool connected() const { return connected_; }

    // What arrives within `wait`.
    std::string read_for(std::chrono::milliseconds wait) {
        std::string got;
        // The deadline is fixed once, so data that keeps arriving cannot stretch the wait: each
        // poll gets only what is left of it.
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return got;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// Gives up without failing after 500 rounds of 2 ms, about a second, so a missing listener shows
// only in the expectations that follow.
void wait_for_listeners(const sim::Simulator& s, std::size_t n) {
    for (int i = 0; i < 500 && s.event_listeners() < n; ++i) {
        std::this_thread::sleep_for(2ms);
    }
}

TEST(SimulatorEvents, EveryClientReadsEachEventAsOneLineAndTheListChangesWithIt) {
    sim::SimulatorOptions options;
    options.behaviour.clients_json = "[" + window("0xa1", "kitty", "htop", 1, "1") + "]";
    options.event_socket = true;
    sim::Simulator s(options);
    ASSERT_TRUE(s.start().ok());
    EXPECT_EQ(s.event_socket_path(), s.directory() + "/.socket2.sock");
    EventClient first(s.event_socket_path());
    EventClient second(s.event_socket_path());
    ASSERT_TRUE(first.connected() && second.connected());
    // connect() succeeds once the connection is queued, which may be before the simulator has
    // accepted it and counts it as a listener.
    wait_for_listeners(s, 2);

    const std::string after = "[" + window("0xa1", "kitty", "htop", 1, "1") + "," +
                              window("0xe5", "foot", "new", 1, "1") + "]";
    EXPECT_EQ(s.change_windows(after), std::vector<std::string>{"openwindow>>e5,1,foot,new"});
    EXPECT_EQ(s.behaviour().clients_json, after);
    s.emit_event("activewindow>>foot,new");
    // The second client is read only after the first has used up its 300 ms; its lines wait in the
    // socket's buffer meanwhile. Comparing the whole text also shows that nothing else was sent in
    // that time.
    for (EventClient* client : {&first, &second}) {
        EXPECT_EQ(client->read_for(300ms), "openwindow>>e5,1,foot,new\nactivewindow>>foot,new\n");
    }
    s.stop();
    EXPECT_FALSE(testing::exists(s.event_socket_path()));
}

TEST(SimulatorEvents, WithoutTheOptionThereIsNoEventSocket) {
    sim::Simulator s;
    ASSERT_TRUE(s.start().ok());
    EXPECT_FALSE(testing::exists(s.event_socket_path()));
    EXPECT_FALSE(EventClient(s.event_socket_path()).connected());
    s.emit_event("openwindow>>e5,1,foot,new");  // nobody to tell: nothing happens
    EXPECT_EQ(s.event_listeners(), 0u);
}

}  // namespace
}  // namespace tessaly::compositor
