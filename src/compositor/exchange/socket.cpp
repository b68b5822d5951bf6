#include "compositor/exchange/socket.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

#include "compositor/exchange/socket_wait.hpp"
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

// The least a receive buffer grows by at once.
constexpr std::size_t GROWTH_BYTES = std::size_t{64} << 10;

CompositorError larger_than(std::size_t bound) {
    return CompositorError::os_failure(
        "the reply is larger than the bound of " + std::to_string(bound) + " bytes", EMSGSIZE);
}

// Reads until the compositor closes its end: it writes its whole reply and then
// closes, so a short receive only means the rest has not arrived yet. Bytes
// arrive straight in the buffer's room, which grows by a quarter when the
// reply outgrows it; a buffer kept from the last reply usually has room
// enough already. At most one byte past the bound is ever taken in.
Result<Unit, CompositorError> receive_all(const Connection& connection,
                                          const ExchangeOptions& options,
                                          const Deadline& deadline, ReplyBuffer& into) {
    const std::size_t bound = options.reply_bound;
    const std::size_t most =
        bound == std::numeric_limits<std::size_t>::max() ? bound : bound + 1;
    const std::size_t tail = options.tail_room;
    into.size = 0;
    std::size_t have = 0;
    for (;;) {
        std::size_t room = into.bytes.capacity() < tail ? 0 : into.bytes.capacity() - tail;
        if (room <= have) {
            // Growing remaps the pages without copying them, so small steps
            // cost little and keep the room close to the reply.
            room = have + std::min(std::max(GROWTH_BYTES, have / 4), most - have);
            into.bytes.reserve(room + tail);
        }
        if (deadline.passed()) {
            return Err{deadline.timed_out("read")};
        }
        // A compositor that keeps writing never lets the read wait, so the
        // wait alone would not see a search given up.
        if (detail::is_raised(options.cancel)) {
            return Err{detail::cancelled()};
        }
        const std::size_t want = std::min(room, most) - have;
        const ssize_t n = ::recv(connection.get(), into.bytes.data() + have, want, 0);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            if (have > bound) {
                return Err{larger_than(bound)};
            }
            continue;
        }
        if (n == 0) {
            into.size = have;
            return Unit{};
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
    ReplyBuffer own;
    ReplyBuffer& into = options.into != nullptr ? *options.into : own;
    if (auto received = receive_all(connection, options, deadline, into); !received) {
        return Err{std::move(received.error())};
    }
    if (options.check_utf8) {
        if (auto bad = first_invalid_utf8(into.text())) {
            return Err{CompositorError::invalid_utf8(std::string(into.text()), *bad)};
        }
    }
    if (options.into != nullptr) {
        return std::string();
    }
    std::string reply;
    reply.reserve(into.size + options.tail_room);
    reply.append(into.text());
    return reply;
}

Result<std::string, CompositorError> compositor_exchange(std::string_view path,
                                                         const CompositorRequest& request,
                                                         const ExchangeOptions& options,
                                                         const Deadline& deadline) {
    auto connection = compositor_connect(path, deadline, options.cancel);
    if (!connection) {
        return Err{std::move(connection.error())};
    }
    return compositor_exchange_on(std::move(connection.value()), request, deadline, options);
}

}  // namespace tessaly::compositor
