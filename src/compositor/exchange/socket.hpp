#pragma once
// The compositor's control socket: one request per fresh connection.

#include <cstddef>
#include <string>
#include <string_view>

#include "compositor/exchange/deadline.hpp"
#include "compositor/exchange/error.hpp"
#include "compositor/exchange/reply_buffer.hpp"
#include "core/cancel.hpp"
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

// The longest replies the requests accept, process-wide. A compositor that
// writes more (or without end) must not be able to grow the host without
// limit: 10,000 windows are about 6 MB, and anything past "ok" is a refusal.
// Tests shorten them.
struct ReplyBounds {
    std::size_t window_list = std::size_t{64} << 20;
    std::size_t acknowledgement = std::size_t{4} << 10;
};
void set_reply_bounds(ReplyBounds bounds) noexcept;
ReplyBounds reply_bounds() noexcept;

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

// Connects to `path` by `deadline` and checks that the peer is the user's own
// compositor: a process running as this process's effective user. A path the
// address cannot hold (longer than 107 bytes, or holding a NUL) fails as
// SocketIo before any socket is made; a failed connect is SocketIo carrying
// its errno; a peer of another user is SocketIo (permission denied, naming
// its uid). Writes nothing, neither to the socket nor to standard error.
Result<Connection, CompositorError> compositor_connect(std::string_view path,
                                                       const Deadline& deadline,
                                                       const CancelSignal* cancel = nullptr);

// How one exchange reads its reply.
struct ExchangeOptions {
    // Each request states how long a reply it accepts (see ReplyBounds).
    explicit ExchangeOptions(std::size_t reply_bound_) noexcept : reply_bound(reply_bound_) {}

    // Replies longer than this fail with SocketIo as soon as one byte more
    // has arrived; nothing further is read.
    std::size_t reply_bound;
    // Off for a caller whose own reader checks the reply's UTF-8 (and reports
    // InvalidUtf8 exactly as the exchange would), so it is checked once.
    bool check_utf8 = true;
    // Spare bytes to keep allocated behind the reply, so a reader that pads
    // it does not copy it.
    std::size_t tail_room = 0;
    // Once raised, the exchange stops waiting, closes and fails with SocketIo
    // (operation cancelled).
    const CancelSignal* cancel = nullptr;
    // When set, the reply is received here, into the room the buffer already
    // has (`tail_room` stays spare behind it), and the exchange's own text is
    // left empty; the UTF-8 check, when on, reads it here.
    ReplyBuffer* into = nullptr;
};

// Writes the request on `connection`, reads the reply until the compositor
// closes its end and returns it (decoded as UTF-8 unless the options say
// otherwise), unchanged, all by `deadline`; a signal interrupting a wait
// resumes it while time is left. Closes the connection. Writes nothing to
// standard error.
Result<std::string, CompositorError> compositor_exchange_on(Connection connection,
                                                            const CompositorRequest& request,
                                                            const Deadline& deadline,
                                                            const ExchangeOptions& options);

// Connects to `path` and runs the exchange on it, both by `deadline`: every
// request of the plugin takes this road, to the path discovery found.
Result<std::string, CompositorError> compositor_exchange(std::string_view path,
                                                         const CompositorRequest& request,
                                                         const ExchangeOptions& options,
                                                         const Deadline& deadline = Deadline());

// The smallest receive of the exchange; receives grow from it as the reply does.
inline constexpr std::size_t RECEIVE_BYTES = 8192;

}  // namespace tessaly::compositor
