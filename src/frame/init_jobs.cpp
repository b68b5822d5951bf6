#include "frame/init_jobs.hpp"

#include <thread>

namespace tessaly::frame {

namespace {

std::atomic<std::uint32_t> RUNNING{0};

// A running init job usually ends within this; polling keeps the wait free
// of any lock the init job could hold up.
constexpr std::chrono::microseconds POLL_STEP{200};

}  // namespace

RunningInitJob::RunningInitJob() noexcept {
    RUNNING.fetch_add(1, std::memory_order_relaxed);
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
    const auto until = std::chrono::steady_clock::now() + INIT_JOB_WAIT;
    while (RUNNING.load(std::memory_order_acquire) != 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(POLL_STEP);
    }
}

}  // namespace tessaly::frame
