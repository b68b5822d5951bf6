/*
 * Serves a Unix stream socket that pushes lines of text to every connected client. start() binds
 * the socket and launches a thread that accepts clients into a list; emit() writes to that list on
 * its caller's thread, and the mutex guards the list between them. stop() wakes the thread through
 * an eventfd, joins it, then closes the descriptors and removes the socket file.
 */
#include "compositor-sim/event_socket.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly::sim::detail {
namespace {

// A client that takes nothing for this long while an event waits is dropped.
constexpr time_t SEND_WITHIN_S = 1;

// All of `text` to `fd`, or false.
bool send_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE that would end the process; an expired
        // send timeout also returns false.
        const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

struct EventSocket::Impl {
    std::string path;
    int listen_fd = -1;
    int stop_fd = -1;
    std::thread acceptor;
    mutable std::mutex mutex;
    std::vector<int> clients;

    void accept_until_stopped() {
        for (;;) {
            pollfd watched[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            // Checked before the listening socket, so a stop request wins over clients still
            // waiting to be accepted.
            if (watched[1].revents != 0) {
                return;
            }
            if (watched[0].revents == 0) {
                continue;
            }
            // Accepted sockets are left blocking, so the send timeout set below is what bounds a
            // write to a stalled client.
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const timeval bound{SEND_WITHIN_S, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
                std::lock_guard lock(mutex);
                clients.push_back(fd);
            }
        }
    }
};

EventSocket::EventSocket() : impl_(std::make_unique<Impl>()) {}

EventSocket::~EventSocket() {
    stop();
}

Result<Unit, std::string> EventSocket::start(const std::string& path) {
    Impl& m = *impl_;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero, which the zeroed `addr` already holds.
    if (path.size() >= sizeof addr.sun_path) {
        return Err{"socket path " + path + " is longer than 107 bytes"};
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    m.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    m.stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m.listen_fd < 0 || m.stop_fd < 0 ||
        ::bind(m.listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Copied before stop(), whose system calls could overwrite errno.
        const std::string reason = std::strerror(errno);
        stop();
        return Err{"cannot serve " + path + ": " + reason};
    }
    // Set only once bind has succeeded, so a failed start never unlinks a file that was already at
    // that path.
    m.path = path;
    if (::listen(m.listen_fd, SOMAXCONN) != 0) {
        const std::string reason = std::strerror(errno);
        stop();
        return Err{"cannot listen on " + path + ": " + reason};
    }
    m.acceptor = std::thread([&m] { m.accept_until_stopped(); });
    return Unit{};
}

void EventSocket::stop() {
    Impl& m = *impl_;
    if (m.acceptor.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m.stop_fd, &one, sizeof one);
        // Joined before anything is closed, because the thread still uses the descriptors and the
        // client list.
        m.acceptor.join();
    }
    for (const int fd : m.clients) {
        ::close(fd);
    }
    m.clients.clear();
    for (int* fd : {&m.listen_fd, &m.stop_fd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    if (!m.path.empty()) {
        ::unlink(m.path.c_str());
        m.path.clear();
    }
}

void EventSocket::emit(std::string_view line) {
    std::string text(line);
    text += '\n';
    // Held during the sends, so accepting and counting clients wait while a slow one is served.
    std::lock_guard lock(impl_->mutex);
    std::vector<int>& clients = impl_->clients;
    for (std::size_t i = 0; i < clients.size();) {
        if (send_all(clients[i], text)) {
            ++i;
            continue;
        }
        ::close(clients[i]);
        // The next client moves into slot i, so i does not advance.
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// A client that hung up is counted until a failed emit drops it.
std::size_t EventSocket::listeners() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->clients.size();
}

}  // namespace tessaly::sim::detail
