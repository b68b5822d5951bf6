/*
 * Holds the process-wide request timeout and turns it into fixed end times, so changing the
 * setting leaves deadlines already made as they were.
 */
#include "compositor/exchange/deadline.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

namespace tessaly::compositor {

namespace {

std::atomic<std::int64_t> g_timeout_ms{5000};

}  // namespace

void set_exchange_timeout(std::chrono::milliseconds timeout) noexcept {
    // Zero and negative values become 1 ms; 0 does not mean unlimited.
    g_timeout_ms.store(timeout.count() > 0 ? timeout.count() : 1, std::memory_order_relaxed);
}

std::chrono::milliseconds exchange_timeout() noexcept {
    return std::chrono::milliseconds(g_timeout_ms.load(std::memory_order_relaxed));
}

Deadline::Deadline() : Deadline(exchange_timeout()) {}

Deadline::Deadline(std::chrono::milliseconds bound) : end_(Clock::now() + bound), bound_(bound) {}

Deadline Deadline::within(std::chrono::milliseconds share) const {
    const Clock::time_point end = Clock::now() + share;
    // With 100 ms left of a 5000 ms bound, a share of 300 returns this deadline unchanged, and a
    // timeout then reports 5000 ms; a share of 50 ends earlier and reports 50.
    if (end < end_) {
        return Deadline(end, share);
    }
    return *this;
}

int Deadline::left_ms() const noexcept {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
    if (left.count() <= 0) {
        return 0;
    }
    return static_cast<int>(std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max()));
}

CompositorError Deadline::timed_out(const char* step) const {
    std::string reason = step;
    reason += " timed out after ";
    reason += std::to_string(bound_.count());
    reason += " ms";
    return CompositorError::os_failure(std::move(reason), ETIMEDOUT);
}

}  // namespace tessaly::compositor
