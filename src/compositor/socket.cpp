#include "compositor/socket.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/utf8.hpp"
#include "core/fatal.hpp"

namespace tessaly::compositor {

namespace {

std::atomic<std::int64_t> g_timeout_ms{5000};

}  // namespace

void set_exchange_timeout(std::chrono::milliseconds timeout) noexcept {
    g_timeout_ms.store(timeout.count() > 0 ? timeout.count() : 1, std::memory_order_relaxed);
}

std::chrono::milliseconds exchange_timeout() noexcept {
    return std::chrono::milliseconds(g_timeout_ms.load(std::memory_order_relaxed));
}

Deadline::Deadline() : Deadline(exchange_timeout()) {}

Deadline::Deadline(std::chrono::milliseconds bound) : end_(Clock::now() + bound), bound_(bound) {}

Deadline Deadline::within(std::chrono::milliseconds share) const {
    const Clock::time_point end = Clock::now() + share;
    if (end < end_) {
        return Deadline(end, share);
    }
    return *this;
}

bool Deadline::arm(int fd, int option) const {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(end_ - Clock::now());
    if (left.count() <= 0) {
        return false;
    }
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    // A zero timeval would mean "wait forever".
    if (tv.tv_sec == 0 && tv.tv_usec == 0) {
        tv.tv_usec = 1;
    }
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

CompositorError Deadline::timed_out(const char* step) const {
    std::string reason = step;
    reason += " timed out after ";
    reason += std::to_string(bound_.count());
    reason += " ms (os error ";
    reason += std::to_string(ETIMEDOUT);
    reason += ')';
    return CompositorError::socket_io(std::move(reason), ETIMEDOUT);
}


namespace {

Result<Unit, CompositorError> connect_within(int fd, const sockaddr_un& addr, socklen_t len,
                                             const Deadline& deadline) {
    for (;;) {
        if (!deadline.arm(fd, SO_SNDTIMEO)) {
            return Err{deadline.timed_out("connect")};
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
            return Unit{};
        }
        const int err = errno;
        if (err == EINTR) {
            // A UNIX-domain connect interrupted while waiting for room in the
            // listener's queue has not connected; asking again is safe.
            continue;
        }
        if (err == EISCONN) {
            return Unit{};
        }
        if (err == EAGAIN || err == EINPROGRESS) {
            return Err{deadline.timed_out("connect")};
        }
        return Err{CompositorError::from_errno(err)};
    }
}

Result<Unit, CompositorError> send_all(int fd, std::string_view bytes, const Deadline& deadline) {
    while (!bytes.empty()) {
        if (!deadline.arm(fd, SO_SNDTIMEO)) {
            return Err{deadline.timed_out("write")};
        }
        // MSG_NOSIGNAL: a compositor that has closed its end must not kill the host.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR) {
                continue;
            }
            if (err == EAGAIN || err == EWOULDBLOCK) {
                return Err{deadline.timed_out("write")};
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

// Reads until the compositor closes its end: it writes its whole reply and then
// closes, so a short receive only means the rest has not arrived yet.
Result<std::string, CompositorError> receive_all(int fd, const Deadline& deadline) {
    std::string reply;
    for (;;) {
        if (!deadline.arm(fd, SO_RCVTIMEO)) {
            return Err{deadline.timed_out("read")};
        }
        const std::size_t have = reply.size();
        reply.resize(have + RECEIVE_BYTES);
        const ssize_t n = ::recv(fd, reply.data() + have, RECEIVE_BYTES, 0);
        if (n < 0) {
            const int err = errno;
            reply.resize(have);
            if (err == EINTR) {
                continue;
            }
            if (err == EAGAIN || err == EWOULDBLOCK) {
                return Err{deadline.timed_out("read")};
            }
            return Err{CompositorError::from_errno(err)};
        }
        reply.resize(have + static_cast<std::size_t>(n));
        if (n == 0) {
            return reply;
        }
    }
}

}  // namespace

Connection::~Connection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string request_wire_text(const CompositorRequest& request) {
    std::string wire = request.flag == RequestFlag::Json ? "j/" : "/";
    wire += request.text;
    return wire;
}

Result<Connection, CompositorError> compositor_connect(std::string_view path,
                                                       const Deadline& deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address keeps a terminating NUL, so 107 bytes of path is the most it holds.
    if (path.size() >= sizeof addr.sun_path) {
        return Err{CompositorError::socket_io("invalid input: socket path of " +
                                                  std::to_string(path.size()) +
                                                  " bytes is longer than 107 bytes",
                                              EINVAL)};
    }
    if (path.find('\0') != std::string::npos) {
        return Err{
            CompositorError::socket_io("invalid input: socket path holds a NUL byte", EINVAL)};
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    const auto addr_len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

    Connection fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        return Err{CompositorError::from_errno(errno)};
    }
    if (auto r = connect_within(fd.get(), addr, addr_len, deadline); !r) {
        return Err{std::move(r.error())};
    }
    return fd;
}

Result<std::string, CompositorError> compositor_exchange_on(Connection fd,
                                                            const CompositorRequest& request,
                                                            const Deadline& deadline) {
    const std::string wire = request_wire_text(request);
    if (auto r = send_all(fd.get(), wire, deadline); !r) {
        return Err{std::move(r.error())};
    }
    auto received = receive_all(fd.get(), deadline);
    if (!received) {
        return Err{std::move(received.error())};
    }
    std::string reply = std::move(received.value());
    if (auto bad = first_invalid_utf8(reply)) {
        CompositorError e;
        e.kind = CompositorErrorKind::InvalidUtf8;
        e.offset = *bad;
        e.detail = "invalid utf-8 sequence at offset " + std::to_string(*bad) + " of " +
                   std::to_string(reply.size()) + " bytes";
        e.bytes = std::move(reply);
        return Err{std::move(e)};
    }
    return reply;
}

Result<std::string, CompositorError> compositor_exchange(std::string path,
                                                         CompositorRequest request) {
    const Deadline deadline;
    auto connection = compositor_connect(path, deadline);
    if (!connection) {
        return Err{std::move(connection.error())};
    }
    return compositor_exchange_on(std::move(connection.value()), request, deadline);
}

}  // namespace tessaly::compositor
