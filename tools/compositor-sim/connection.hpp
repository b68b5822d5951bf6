#pragma once
// One client connection of the simulated compositor, as a state machine the
// event loop drives: it never blocks, and says after every step what it waits
// for next (readable, writable, a moment in time, or nothing: close).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "compositor-sim/answers.hpp"

namespace tessaly::sim::detail {

using Clock = std::chrono::steady_clock;

struct Next {
    enum class Kind { Read, Write, Wait, Close };
    Kind kind;
    // For Wait: when to call on_timer().
    Clock::time_point until{};
};

class Connection {
  public:
    // Takes ownership of `fd` (non-blocking); closes it when destroyed.
    Connection(int fd, std::shared_ptr<const Script> script);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const noexcept { return fd_; }

    // What a freshly accepted connection waits for.
    Next start();
    // The descriptor is ready for what the last step waited for, or has hung
    // up. `record` receives the request once it has been read.
    Next on_ready(const std::function<void(std::string)>& record);
    // The moment a Wait asked for has come.
    Next on_timer();

  private:
    enum class Stage { Reading, Holding, Delaying, Writing, Pausing };

    Next read_request(const std::function<void(std::string)>& record);
    Next hold();
    Next begin_reply();
    Next write_pieces();
    std::size_t next_piece();
    bool finished() const noexcept;

    int fd_;
    std::shared_ptr<const Script> script_;
    Stage stage_ = Stage::Reading;
    // The behaviour's fault once the request shows it applies.
    Fault fault_ = Fault::None;
    // The reply is `source_` once, or over and over when flooding.
    std::string storage_;
    std::string repeated_;
    std::string_view source_;
    bool endless_ = false;
    std::size_t offset_ = 0;
    std::size_t piece_left_ = 0;
    std::size_t planned_ = 0;
    std::mt19937_64 rng_;
};

}  // namespace tessaly::sim::detail
