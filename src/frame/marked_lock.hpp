#pragma once
// A lock over a value that carries a failed mark: when a fatal failure unwinds
// a thread while it holds the lock, the mark is set as the lock is released and
// is never cleared, so later holders know the value may be half-updated.

#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace tessaly::frame {

// `Mutex` is std::mutex or std::shared_mutex (taken exclusively, except by
// try_read).
template <class Mutex, class T>
class MarkedLock {
  public:
    constexpr MarkedLock() = default;
    MarkedLock(const MarkedLock&) = delete;
    MarkedLock& operator=(const MarkedLock&) = delete;

    class Held {
      public:
        Held(MarkedLock& lock, std::adopt_lock_t) noexcept
            : lock_(lock), unwinding_(std::uncaught_exceptions()) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            if (std::uncaught_exceptions() > unwinding_) {
                lock_.failed_ = true;
            }
            lock_.mutex_.unlock();
        }

        bool failed() const noexcept { return lock_.failed_; }
        T& value() noexcept { return lock_.value_; }

      private:
        MarkedLock& lock_;
        int unwinding_;
    };

    // Waits as long as needed.
    Held lock() {
        mutex_.lock();
        return Held(*this, std::adopt_lock);
    }

    // Never waits; empty when another thread holds the lock.
    std::optional<Held> try_lock() {
        if (!mutex_.try_lock()) {
            return std::nullopt;
        }
        return std::optional<Held>(std::in_place, *this, std::adopt_lock);
    }

    // Reads the value under a shared hold, for a std::shared_mutex: `read`'s
    // answer, or nothing, without waiting, when a writer holds the lock or
    // the mark is set (the value may then be half-updated).
    template <class Read>
    auto try_read(Read&& read) const -> std::optional<decltype(read(std::declval<const T&>()))> {
        if (!mutex_.try_lock_shared()) {
            return std::nullopt;
        }
        const std::shared_lock<Mutex> held(mutex_, std::adopt_lock);
        if (failed_) {
            return std::nullopt;
        }
        return read(value_);
    }

  private:
    mutable Mutex mutex_;
    bool failed_ = false;
    T value_{};
};

}  // namespace tessaly::frame
