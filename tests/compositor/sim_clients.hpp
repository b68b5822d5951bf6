#pragma once
// What the simulator's own tests use beside compositor_exchange: clients
// that hold their connection, a private runtime directory, and the process's
// thread count.

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "compositor-sim/simulator.hpp"

namespace tessaly::compositor::testing {

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A directory of its own under /tmp, removed with what is left in it.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/tessaly_simdir_XXXXXX";
        path_ = ::mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        ::rmdir((path_ + "/hypr").c_str());
        ::rmdir(path_.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A client that holds its connection open, unlike compositor_exchange.
class RawClient {
  public:
    RawClient(const std::string& path, std::string_view request) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(request.size());
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // Exactly `n` bytes, or fewer when the simulator closed first.
    std::string receive(std::size_t n) {
        std::string out(n, '\0');
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
            if (r <= 0) {
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
        return out;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

inline std::size_t thread_count() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) {
            n += e->d_name[0] != '.';
        }
        ::closedir(d);
    }
    return n;
}

inline void wait_for_requests(const sim::Simulator& s, std::size_t n) {
    while (s.requests().size() < n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace tessaly::compositor::testing
