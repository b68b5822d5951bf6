#pragma once
// Whether a match worker's search has returned, and with it given back the
// reply, parser and buffers it read with. The next keystroke's worker waits a
// little for its superseded predecessor to get there before it starts
// reading, so the two do not each hold a reply at once: a superseded search
// notices its cancel signal within milliseconds, and receiving the next reply
// into the memory it leaves takes far longer than waiting for it.

#include <atomic>
#include <chrono>
#include <thread>

namespace tessaly::frame {

class WorkerEnd {
  public:
    void mark() noexcept { ended_.store(true, std::memory_order_release); }

    // Waits until marked or `most` has passed, looking every `step`.
    void wait_for(std::chrono::microseconds most,
                  std::chrono::microseconds step = std::chrono::microseconds(100)) const noexcept {
        const auto until = std::chrono::steady_clock::now() + most;
        while (!ended_.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(step);
        }
    }

    bool marked() const noexcept { return ended_.load(std::memory_order_acquire); }

  private:
    std::atomic<bool> ended_{false};
};

// How long a new worker waits for its predecessor at most: past it, a
// predecessor that has not ended is left to end beside it.
inline constexpr std::chrono::milliseconds PREDECESSOR_WAIT{20};

}  // namespace tessaly::frame
