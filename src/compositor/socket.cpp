#include "compositor/socket.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/utf8.hpp"
#include "core/fatal.hpp"

namespace tessaly::compositor {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> g_timeout_ms{5000};

Result<std::string, CompositorError> instance_path(std::string_view file_name) {
    const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (signature == nullptr) {
        write_stderr("Is hyprland running?\n");
        return Err{CompositorError::socket_io("HYPRLAND_INSTANCE_SIGNATURE is not set")};
    }
    std::string_view sig(signature);
    if (first_invalid_utf8(sig)) {
        write_stderr("wtf no unicode?\n");
        return Err{CompositorError::socket_io("HYPRLAND_INSTANCE_SIGNATURE is not valid UTF-8")};
    }
    std::string path = "/tmp/hypr/";
    path += sig;
    path += '/';
    path += file_name;
    return path;
}

// Closes the socket on every way out of the exchange.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The time still left of the exchange's bound.
class Deadline {
  public:
    Deadline() : end_(Clock::now() + exchange_timeout()), bound_(exchange_timeout()) {}

    // Arms `option` (SO_SNDTIMEO or SO_RCVTIMEO) with the time left, so the next
    // blocking call returns by the deadline. False when no time is left.
    bool arm(int fd, int option) const {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(end_ - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
        // A zero timeval would mean "wait forever".
        tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
        if (tv.tv_sec == 0 && tv.tv_usec == 0) {
            tv.tv_usec = 1;
        }
        return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
    }

    CompositorError timed_out(const char* step) const {
        std::string reason = step;
        reason += " timed out after ";
        reason += std::to_string(bound_.count());
        reason += " ms (os error ";
        reason += std::to_string(ETIMEDOUT);
        reason += ')';
        return CompositorError::socket_io(std::move(reason), ETIMEDOUT);
    }

  private:
    Clock::time_point end_;
    std::chrono::milliseconds bound_;
};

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

void set_exchange_timeout(std::chrono::milliseconds timeout) noexcept {
    g_timeout_ms.store(timeout.count() > 0 ? timeout.count() : 1, std::memory_order_relaxed);
}

std::chrono::milliseconds exchange_timeout() noexcept {
    return std::chrono::milliseconds(g_timeout_ms.load(std::memory_order_relaxed));
}

Result<std::string, CompositorError> compositor_socket_path() {
    return instance_path(".socket.sock");
}

Result<std::string, CompositorError> compositor_event_socket_path() {
    return instance_path(".socket2.sock");
}

std::string request_wire_text(const CompositorRequest& request) {
    std::string wire = request.flag == RequestFlag::Json ? "j/" : "/";
    wire += request.text;
    return wire;
}

Result<std::string, CompositorError> compositor_exchange(std::string path,
                                                         CompositorRequest request) {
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

    const Deadline deadline;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        return Err{CompositorError::from_errno(errno)};
    }
    if (auto r = connect_within(fd.get(), addr, addr_len, deadline); !r) {
        return Err{std::move(r.error())};
    }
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

}  // namespace tessaly::compositor
