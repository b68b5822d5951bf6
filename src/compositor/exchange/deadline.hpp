#pragma once
// The time bound of one request. A request may take several steps (two
// connect attempts, a list fetch before a dispatch, a second dispatch, every
// wait for a reply), and they all spend the same bound, so it is carried from
// step to step.

#include <chrono>

#include "compositor/exchange/error.hpp"

namespace tessaly::compositor {

// Bound on one whole request, process-wide; 5 s unless changed. Tests shorten it.
void set_exchange_timeout(std::chrono::milliseconds timeout) noexcept;
std::chrono::milliseconds exchange_timeout() noexcept;

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    // Ends exchange_timeout() from now.
    Deadline();
    // Ends `bound` from now.
    explicit Deadline(std::chrono::milliseconds bound);

    // The part of this bound a step may spend: `share` from now, but never past
    // this deadline.
    Deadline within(std::chrono::milliseconds share) const;

    std::chrono::milliseconds bound() const noexcept { return bound_; }
    Clock::time_point end() const noexcept { return end_; }

    bool passed() const noexcept { return Clock::now() >= end_; }
    // The time left in whole milliseconds, rounded up so that a wait of that
    // long does not end before the deadline; 0 once it has passed.
    int left_ms() const noexcept;

    // SocketIo for a step that ran out of time, naming the step and the bound.
    CompositorError timed_out(const char* step) const;

  private:
    Deadline(Clock::time_point end, std::chrono::milliseconds bound) : end_(end), bound_(bound) {}

    Clock::time_point end_;
    std::chrono::milliseconds bound_;
};

}  // namespace tessaly::compositor
