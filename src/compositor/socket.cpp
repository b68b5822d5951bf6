#include "compositor/socket.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

#include "compositor/socket_wait.hpp"
#include "core/utf8.hpp"

namespace tessaly::compositor {

namespace {

std::atomic<std::size_t> g_window_list_bound{ReplyBounds{}.window_list};
std::atomic<std::size_t> g_acknowledgement_bound{ReplyBounds{}.acknowledgement};

Result<Unit, CompositorError> send_all(const Connection& connection, std::string_view bytes,
                                       const Deadline& deadline, const CancelSignal* cancel) {
    while (!bytes.empty()) {
        if (detail::is_raised(cancel)) {
            return Err{detail::cancelled()};
        }
        // MSG_NOSIGNAL: a compositor that has closed its end must not kill the host.
        const ssize_t n = ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR) {
                continue;
            }
            if (err == EAGAIN || err == EWOULDBLOCK) {
                if (auto waited =
                        detail::wait_for(connection.get(), POLLOUT, deadline, cancel, "write");
                    !waited) {
                    return waited;
                }
                continue;
            }
            return Err{CompositorError::from_errno(err)};
        }
        if (n == 0) {
            return Err{CompositorError::socket_io("failed to write whole buffer", 0)};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Unit{};
}

CompositorError larger_than(std::size_t bound) {
    return CompositorError::os_failure(
        "the reply is larger than the bound of " + std::to_string(bound) + " bytes", EMSGSIZE);
}

// Reads until the compositor closes its end: it writes its whole reply and then
// closes, so a short receive only means the rest has not arrived yet. Bytes
// arrive straight in the reply's spare room, which doubles as the reply grows,
// so a large reply takes few receives and few copies; at most one byte past
// the bound is ever taken in.
Result<std::string, CompositorError> receive_all(const Connection& connection,
                                                 const ExchangeOptions& options,
                                                 const Deadline& deadline) {
    const std::size_t bound = options.reply_bound;
    const std::size_t most =
        bound == std::numeric_limits<std::size_t>::max() ? bound : bound + 1;
    std::string reply;
    std::size_t have = 0;
    for (;;) {
        if (have == reply.size()) {
            const std::size_t grow = std::max(RECEIVE_BYTES, have);
            const std::size_t room = have + std::min(grow, most - have);
            reply.reserve(room + options.tail_room);
            reply.resize(room);
        }
        if (deadline.passed()) {
            return Err{deadline.timed_out("read")};
        }
        const ssize_t n = ::recv(connection.get(), reply.data() + have, reply.size() - have, 0);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            if (have > bound) {
                return Err{larger_than(bound)};
            }
            continue;
        }
        if (n == 0) {
            reply.resize(have);
            return reply;
        }
        const int err = errno;
        if (err == EINTR) {
            continue;
        }
        if (err == EAGAIN || err == EWOULDBLOCK) {
            if (auto waited =
                    detail::wait_for(connection.get(), POLLIN, deadline, options.cancel, "read");
                !waited) {
                return Err{std::move(waited.error())};
            }
            continue;
        }
        return Err{CompositorError::from_errno(err)};
    }
}

}  // namespace

void set_reply_bounds(ReplyBounds bounds) noexcept {
    g_window_list_bound.store(bounds.window_list, std::memory_order_relaxed);
    g_acknowledgement_bound.store(bounds.acknowledgement, std::memory_order_relaxed);
}

ReplyBounds reply_bounds() noexcept {
    return ReplyBounds{g_window_list_bound.load(std::memory_order_relaxed),
                       g_acknowledgement_bound.load(std::memory_order_relaxed)};
}

std::string request_wire_text(const CompositorRequest& request) {
    std::string wire = request.flag == RequestFlag::Json ? "j/" : "/";
    wire += request.text;
    return wire;
}

Result<std::string, CompositorError> compositor_exchange_on(Connection connection,
                                                            const CompositorRequest& request,
                                                            const Deadline& deadline,
                                                            const ExchangeOptions& options) {
    const std::string wire = request_wire_text(request);
    if (auto r = send_all(connection, wire, deadline, options.cancel); !r) {
        return Err{std::move(r.error())};
    }
    auto received = receive_all(connection, options, deadline);
    if (!received) {
        return Err{std::move(received.error())};
    }
    std::string reply = std::move(received.value());
    if (!options.check_utf8) {
        return reply;
    }
    if (auto bad = first_invalid_utf8(reply)) {
        return Err{CompositorError::invalid_utf8(std::move(reply), *bad)};
    }
    return reply;
}

Result<std::string, CompositorError> compositor_exchange(std::string path,
                                                         CompositorRequest request,
                                                         const ExchangeOptions& options) {
    const Deadline deadline;
    auto connection = compositor_connect(path, deadline, options.cancel);
    if (!connection) {
        return Err{std::move(connection.error())};
    }
    return compositor_exchange_on(std::move(connection.value()), request, deadline, options);
}

}  // namespace tessaly::compositor
