#pragma once
// Shared by the compositor and reliability tests: a simulator bound to this
// process's environment, and capture of what reaches standard error.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "compositor/exchange/socket.hpp"

namespace tessaly::compositor::testing {

// Captures file descriptor 2 into a temporary file while alive.
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        char name[] = "/tmp/tessaly_stderr_XXXXXX";
        file_ = ::mkstemp(name);
        ::unlink(name);
        saved_ = ::dup(2);
        ::dup2(file_, 2);
    }
    ~StderrCapture() {
        restore();
        ::close(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() {
        restore();
        std::string out;
        ::lseek(file_, 0, SEEK_SET);
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(file_, buf, sizeof buf)) > 0) {
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int file_ = -1;
    int saved_ = -1;
};

// How the plugin's own window-list request reads its reply: its bound.
inline ExchangeOptions list_options() {
    return ExchangeOptions(reply_bounds().window_list);
}

// A started simulator whose signature is this process's
// HYPRLAND_INSTANCE_SIGNATURE. Construct it before any client thread starts.
class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override { start_sim({}); }

    void start_sim(sim::Behaviour behaviour) {
        sim_ =
            std::make_unique<sim::Simulator>(sim::SimulatorOptions{{}, {}, std::move(behaviour)});
        auto started = sim_->start();
        ASSERT_TRUE(started.ok()) << started.error();
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", sim_->signature().c_str(), 1);
    }

    void behave(sim::Behaviour behaviour) { sim_->set_behaviour(std::move(behaviour)); }

    static sim::Behaviour raw(std::string bytes) {
        sim::Behaviour b;
        b.raw_reply = std::move(bytes);
        return b;
    }

    static sim::Behaviour with_fault(sim::Fault fault) {
        sim::Behaviour b;
        b.fault = fault;
        return b;
    }

    std::unique_ptr<sim::Simulator> sim_;
};

// A listener that never accepts, with its queue filled, so that a connect
// to `path()` waits. Closed and removed when dropped.
class FullListener {
  public:
    FullListener() : path_("/tmp/tessaly_full_" + sim::fresh_signature()) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path_.c_str(), path_.size());
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 ::listen(listener_, 0) == 0;
        for (int i = 0; bound_ && i < 4; ++i) {
            int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(c);
                break;
            }
            queued_.push_back(c);
        }
    }
    ~FullListener() {
        for (int c : queued_) {
            ::close(c);
        }
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    bool ready() const { return bound_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int listener_ = -1;
    bool bound_ = false;
    std::vector<int> queued_;
};

// A socket file at `path` that refuses connections, as a killed compositor
// leaves one: bound, then closed without listening. Use under
// ASSERT_NO_FATAL_FAILURE.
inline void make_refusing_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
}

// A signature of exactly `length` bytes that no other test uses.
inline std::string signature_of_length(std::size_t length) {
    std::string s = sim::fresh_signature();
    if (s.size() > length) {
        s.erase(0, s.size() - length);
    }
    s.insert(0, length - s.size(), 'x');
    return s;
}

// The runtime directory a login manager makes for this user,
// /run/user/<uid>, where a compositor serves when XDG_RUNTIME_DIR is unset.
// Made (0700) when missing, and then left as a login manager leaves it:
// tests that run at the same time may be serving in it. A test serves there
// only on a fresh signature, so no session's socket is touched. `ready()` is
// false where it can be neither found nor made (a user without a login
// session, not root): such a test skips.
class LoginRuntimeDir {
  public:
    LoginRuntimeDir() : path_("/run/user/" + std::to_string(::getuid())) {
        ::mkdir("/run/user", 0755);
        ::mkdir(path_.c_str(), 0700);
        ready_ = ::access(path_.c_str(), W_OK | X_OK) == 0;
    }

    bool ready() const { return ready_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    bool ready_ = false;
};

}  // namespace tessaly::compositor::testing
