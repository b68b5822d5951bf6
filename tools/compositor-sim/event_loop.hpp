#pragma once
// The one thread that serves every connection of the simulated compositor,
// as the compositor itself does: an epoll set over the listening socket, a
// stop descriptor and every client, with a timer queue for latencies and
// pauses.

#include <cstdint>
#include <memory>
#include <string>

#include "compositor-sim/answers.hpp"

namespace tessaly::sim::detail {

// What the loop needs from the simulator that owns it. Called on the loop's
// thread.
class LoopOwner {
  public:
    virtual ~LoopOwner() = default;
    // The script for a connection accepted now; counts the connection.
    virtual std::shared_ptr<const Script> accepted() = 0;
    virtual void record(std::string request) = 0;
};

// Serves `listen_fd` (non-blocking) from run() until `stop_fd` becomes
// readable; then closes every connection it holds. Neither descriptor is
// closed by the loop.
class EventLoop {
  public:
    EventLoop(int listen_fd, int stop_fd, LoopOwner& owner);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // False when the epoll set could not be made (errno tells why).
    bool ready() const noexcept;
    void run();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessaly::sim::detail
