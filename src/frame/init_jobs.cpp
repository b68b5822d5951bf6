#include "frame/init_jobs.hpp"

#include <thread>

namespace tessaly::frame {

namespace {

std::atomic<std::uint32_t> RUNNING{0};

// When the wait for the latest init job ends, in steady_clock ticks; NOT_SET
// until a search first waits for it.
constexpr std::int64_t NOT_SET = 0;
std::atomic<std::int64_t> WAIT_ENDS{NOT_SET};

// A running init job usually ends within this; polling keeps the wait free
// of any lock the init job could hold up.
constexpr std::chrono::microseconds POLL_STEP{200};

}  // namespace

RunningInitJob::RunningInitJob() noexcept {
    RUNNING.fetch_add(1, std::memory_order_relaxed);
    WAIT_ENDS.store(NOT_SET, std::memory_order_relaxed);
}

RunningInitJob::~RunningInitJob() {
    if (counted_) {
        // Release: the stored Config happens before the count drops.
        RUNNING.fetch_sub(1, std::memory_order_release);
    }
}

void wait_for_init_jobs() noexcept {
    if (RUNNING.load(std::memory_order_acquire) == 0) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    // The first search to wait sets the end for every search after it, so
    // an init job that hangs holds up searches for INIT_JOB_WAIT in all.
    std::int64_t ends = WAIT_ENDS.load(std::memory_order_relaxed);
    if (ends == NOT_SET) {
        const std::int64_t mine = (Clock::now() + INIT_JOB_WAIT).time_since_epoch().count();
        ends = WAIT_ENDS.compare_exchange_strong(ends, mine, std::memory_order_relaxed) ? mine
                                                                                       : ends;
    }
    const Clock::time_point until{Clock::duration(ends)};
    while (RUNNING.load(std::memory_order_acquire) != 0 && Clock::now() < until) {
        std::this_thread::sleep_for(POLL_STEP);
    }
}

}  // namespace tessaly::frame
