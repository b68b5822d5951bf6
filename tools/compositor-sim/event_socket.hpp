#pragma once
// The simulated compositor's event socket (".socket2.sock" beside the control
// socket): every client that connects stays connected and receives each
// event as one line, "NAME>>DATA\n", as the compositor sends them. Nothing a
// client writes is read. A client that has gone, or takes nothing of an
// event for a second, is dropped, so no client holds up the others for long.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessaly::sim::detail {

class EventSocket {
  public:
    EventSocket();
    ~EventSocket();
    EventSocket(const EventSocket&) = delete;
    EventSocket& operator=(const EventSocket&) = delete;

    // Listens at `path` and accepts on a thread of its own until stop().
    Result<Unit, std::string> start(const std::string& path);
    // Closes every client and the socket, and removes its file. Idempotent.
    void stop();

    // Sends `line` and a newline to every client connected now.
    void emit(std::string_view line);
    std::size_t listeners() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessaly::sim::detail
