#pragma once
// The compositor's control socket: one request per fresh connection.

#include <string>

#include <chrono>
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

// The bytes written for `request`: its prefix followed by its text.
std::string request_wire_text(const CompositorRequest& request);


// Bound on one whole request, process-wide; 5 s unless changed. Tests shorten it.
void set_exchange_timeout(std::chrono::milliseconds timeout) noexcept;
std::chrono::milliseconds exchange_timeout() noexcept;

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    // Ends exchange_timeout() from now.
    Deadline();
    // Ends `bound` from now.
    explicit Deadline(std::chrono::milliseconds bound);

    // The part of this bound a step may spend: `share` from now, but never past
    // this deadline.
    Deadline within(std::chrono::milliseconds share) const;

    std::chrono::milliseconds bound() const noexcept { return bound_; }
    Clock::time_point end() const noexcept { return end_; }

    // Arms `option` (SO_SNDTIMEO or SO_RCVTIMEO) of `fd` with the time left, so
    // the next blocking call returns by the deadline. False when no time is left.
    bool arm(int fd, int option) const;

    // SocketIo for a step that ran out of time, naming the step and the bound.
    CompositorError timed_out(const char* step) const;

  private:
    Deadline(Clock::time_point end, std::chrono::milliseconds bound) : end_(end), bound_(bound) {}

    Clock::time_point end_;
    std::chrono::milliseconds bound_;
};

// An open connection to the compositor, closed when it goes out of scope.
class Connection {
  public:
    explicit Connection(int fd) noexcept : fd_(fd) {}
    Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

// Connects to `path` by `deadline`. A path the address cannot hold (longer
// than 107 bytes, or holding a NUL) fails as SocketIo before any socket is made;
// a failed connect is SocketIo carrying its errno. Writes nothing.
Result<Connection, CompositorError> compositor_connect(std::string_view path,
                                                       const Deadline& deadline);

// Writes the request on `connection`, reads the reply until the compositor
// closes its end and returns it decoded as UTF-8, unchanged, all by
// `deadline`; a signal interrupting a call resumes it while time is left.
// Closes the connection. Writes nothing to standard error.
Result<std::string, CompositorError> compositor_exchange_on(Connection connection,
                                                            const CompositorRequest& request,
                                                            const Deadline& deadline);

// Connects to `path` and runs the exchange on it, both within one bound of
// exchange_timeout().
Result<std::string, CompositorError> compositor_exchange(std::string path,
                                                         CompositorRequest request);

// Receive size of the exchange: the reply is read in pieces of at most this many bytes.
inline constexpr std::size_t RECEIVE_BYTES = 8192;

}  // namespace tessaly::compositor
