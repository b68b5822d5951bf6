#pragma once
// The compositor's control socket: one request per fresh connection.

#include <chrono>
#include <string>

#include "compositor/error.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

enum class RequestFlag {
    Json,   // "j/" in front of the text: the compositor answers in JSON
    Plain,  // "/" in front of the text
};

struct CompositorRequest {
    std::string text;
    RequestFlag flag = RequestFlag::Json;
};

// "/tmp/hypr/" + HYPRLAND_INSTANCE_SIGNATURE + "/.socket.sock", read afresh at
// every call. A missing or non-UTF-8 signature writes its one line to standard
// error and fails as SocketIo, so callers treat it like an unreachable socket.
Result<std::string, CompositorError> compositor_socket_path();

// The path of the compositor's event socket in the same instance directory.
// Nothing in the plugin listens to it.
Result<std::string, CompositorError> compositor_event_socket_path();

// The bytes written for `request`: its prefix followed by its text.
std::string request_wire_text(const CompositorRequest& request);

// Connects to `path`, writes the request, reads the reply until the compositor
// closes its end and returns it decoded as UTF-8, unchanged. Connect, write and
// read together are bounded by the exchange timeout; a signal interrupting a
// call resumes it while time is left. Writes nothing to standard error.
Result<std::string, CompositorError> compositor_exchange(std::string path,
                                                         CompositorRequest request);

// Bound on one whole exchange, process-wide; 5 s unless changed. Tests shorten it.
void set_exchange_timeout(std::chrono::milliseconds timeout) noexcept;
std::chrono::milliseconds exchange_timeout() noexcept;

// Receive size of the exchange: the reply is read in pieces of at most this many bytes.
inline constexpr std::size_t RECEIVE_BYTES = 8192;

}  // namespace tessaly::compositor
