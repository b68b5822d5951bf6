#pragma once
// A compositor socket served by another local user: a child process binds the
// path as root, gives up root for `uid` before it listens (the peer
// credentials a client sees are the listener's at that moment) and answers
// every connection with "[]" once the client has finished writing. The parent
// learns how many connections came and how many request bytes reached it.
// Only root can act as another user; callers skip otherwise.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tessaly::compositor::testing {

class ForeignServer {
  public:
    static constexpr uid_t NOBODY = 65534;

    ForeignServer(const std::string& path, uid_t uid) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) {
            return;
        }
        std::memcpy(addr.sun_path, path.data(), path.size());
        int ready[2];
        if (::pipe(control_) != 0 || ::pipe(report_) != 0 || ::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls from here on: the parent may have other threads.
            ::close(control_[1]);
            ::close(report_[0]);
            ::close(ready[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            char ok = 0;
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                ::setgid(uid) == 0 && ::setuid(uid) == 0 && ::listen(fd, 16) == 0) {
                ok = 1;
            }
            (void)!::write(ready[1], &ok, 1);
            if (ok) {
                serve(fd);
            }
            ::_exit(0);
        }
        ::close(control_[0]);
        ::close(report_[1]);
        ::close(ready[1]);
        char ok = 0;
        started_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        path_ = path;
    }

    ~ForeignServer() { finish(); }
    ForeignServer(const ForeignServer&) = delete;
    ForeignServer& operator=(const ForeignServer&) = delete;

    bool started() const { return started_; }

    // Stops the child and sums what it saw.
    void finish() {
        if (pid_ <= 0) {
            return;
        }
        ::close(control_[1]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        std::uint64_t bytes = 0;
        while (::read(report_[0], &bytes, sizeof bytes) == sizeof bytes) {
            ++connections_;
            request_bytes_ += bytes;
        }
        ::close(report_[0]);
        ::unlink(path_.c_str());
    }

    std::size_t connections() {
        finish();
        return connections_;
    }
    std::uint64_t request_bytes() {
        finish();
        return request_bytes_;
    }

  private:
    // Until the parent closes its end of the control pipe and no connection
    // is left waiting.
    void serve(int listener) {
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {control_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                return;
            }
            if ((fds[0].revents & POLLIN) == 0) {
                return;
            }
            const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                continue;
            }
            std::uint64_t bytes = 0;
            char buf[4096];
            pollfd in{c, POLLIN, 0};
            // A client sends its whole request at once; a quiet second ends it.
            while (::poll(&in, 1, 1000) > 0) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                bytes += static_cast<std::uint64_t>(n);
            }
            (void)::send(c, "[]", 2, MSG_NOSIGNAL);
            ::close(c);
            (void)!::write(report_[1], &bytes, sizeof bytes);
        }
    }

    pid_t pid_ = -1;
    int control_[2] = {-1, -1};
    int report_[2] = {-1, -1};
    bool started_ = false;
    std::string path_;
    std::size_t connections_ = 0;
    std::uint64_t request_bytes_ = 0;
};

}  // namespace tessaly::compositor::testing
