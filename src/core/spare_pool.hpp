#pragma once
// A few spare objects kept between the threads that use them: each keystroke
// searches on a new thread, which would otherwise build its large buffers
// afresh. Taken and given back under a short lock; the pool never holds more
// than it was made for, and giving back never allocates. Its lock is held
// across a fork, so a forked child's pool is usable.

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/fork_held_locks.hpp"

namespace tessaly {

template <class T>
class SparePool {
  public:
    explicit SparePool(std::size_t most) : most_(most) {
        idle_.reserve(most);
        hold_across_fork(lock_);
    }
    ~SparePool() { stop_holding_across_fork(lock_); }
    SparePool(const SparePool&) = delete;
    SparePool& operator=(const SparePool&) = delete;

    // The spare that `better(a, b)` ranks highest (a before b when b is
    // better), or a new one when none is spare.
    template <class Better>
    std::unique_ptr<T> take(Better better) {
        {
            const std::lock_guard<std::mutex> held(lock_);
            if (!idle_.empty()) {
                auto best = idle_.begin();
                for (auto it = idle_.begin(); it != idle_.end(); ++it) {
                    if (better(**best, **it)) {
                        best = it;
                    }
                }
                std::unique_ptr<T> taken = std::move(*best);
                idle_.erase(best);
                return taken;
            }
        }
        return std::make_unique<T>();
    }

    std::unique_ptr<T> take() {
        // The one given back last: its memory is the likeliest to be warm.
        return take([](const T&, const T&) { return true; });
    }

    // Keeps `spare` when there is room and `fits(spare, idle)` agrees; else
    // frees it after the lock is released. Answers whether it was kept.
    template <class Fits>
    bool give(std::unique_ptr<T> spare, Fits fits) noexcept {
        std::unique_ptr<T> released;
        {
            const std::lock_guard<std::mutex> held(lock_);
            if (idle_.size() < most_ && fits(*spare, std::span<const std::unique_ptr<T>>(idle_))) {
                idle_.push_back(std::move(spare));
                return true;
            }
            released = std::move(spare);
        }
        return false;
    }

    std::size_t count() {
        const std::lock_guard<std::mutex> held(lock_);
        return idle_.size();
    }

  private:
    std::mutex lock_;
    const std::size_t most_;
    std::vector<std::unique_ptr<T>> idle_;
};

}  // namespace tessaly
