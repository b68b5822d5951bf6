#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "compositor/exchange/socket.hpp"
#include "compositor/exchange/socket_wait.hpp"

namespace tessaly::compositor {

namespace {

// A listener whose queue is full gives no sign when room appears, so a
// connect that found it full is tried again after this pause.
constexpr int FULL_QUEUE_RETRY_MS = 5;

Result<Unit, CompositorError> connect_within(int fd, const sockaddr_un& addr, socklen_t len,
                                             const Deadline& deadline,
                                             const CancelSignal* cancel) {
    for (;;) {
        if (detail::is_raised(cancel)) {
            return Err{detail::cancelled()};
        }
        if (deadline.passed()) {
            return Err{deadline.timed_out("connect")};
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
            return Unit{};
        }
        const int err = errno;
        if (err == EISCONN) {
            return Unit{};
        }
        // On a non-blocking UNIX-domain socket a full listen queue is EAGAIN
        // and nothing is connected, so asking again is safe; so is asking
        // again after a signal.
        if (err == EAGAIN || err == EINTR) {
            if (auto waited = detail::wait_for(-1, 0, deadline, cancel, "connect",
                                               err == EINTR ? 0 : FULL_QUEUE_RETRY_MS);
                !waited) {
                return waited;
            }
            continue;
        }
        return Err{CompositorError::from_errno(err)};
    }
}

// Anyone may create the instance directory under /tmp first, so the socket
// there may be served by another local user, who would then see every focus
// choice and could feed back any windows.
Result<Unit, CompositorError> check_peer_is_own_user(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) {
        return Err{CompositorError::from_errno(errno)};
    }
    const uid_t own = ::geteuid();
    if (peer.uid == own) {
        return Unit{};
    }
    return Err{CompositorError::os_failure("Permission denied: the socket is served by uid " +
                                               std::to_string(peer.uid) +
                                               ", not by this process's user (uid " +
                                               std::to_string(own) + ")",
                                           EACCES)};
}

}  // namespace

Connection::~Connection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<Connection, CompositorError> compositor_connect(std::string_view path,
                                                       const Deadline& deadline,
                                                       const CancelSignal* cancel) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address keeps a terminating NUL, so 107 bytes of path is the most it holds.
    if (path.size() >= sizeof addr.sun_path) {
        return Err{CompositorError::socket_io("invalid input: socket path of " +
                                                  std::to_string(path.size()) +
                                                  " bytes is longer than 107 bytes",
                                              EINVAL)};
    }
    if (path.find('\0') != std::string_view::npos) {
        return Err{
            CompositorError::socket_io("invalid input: socket path holds a NUL byte", EINVAL)};
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    const auto addr_len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

    // Non-blocking, so that every wait is a poll() that also watches the
    // deadline and the cancel signal.
    Connection connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (connection.get() < 0) {
        return Err{CompositorError::from_errno(errno)};
    }
    if (auto r = connect_within(connection.get(), addr, addr_len, deadline, cancel); !r) {
        return Err{std::move(r.error())};
    }
    if (auto r = check_peer_is_own_user(connection.get()); !r) {
        return Err{std::move(r.error())};
    }
    return connection;
}

}  // namespace tessaly::compositor
