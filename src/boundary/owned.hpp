#pragma once
// Owned<T>: the one holder of a boundary value that owns memory through its
// own table (a string, an optional string, a row, a row vector, a PluginInfo).
// The holder destroys the value through that table exactly once: when it goes
// out of scope, also while a fatal failure unwinds through it, unless the
// value was handed on with `release` first. Moving a holder moves the duty.

#include <utility>

#include "boundary/values.hpp"

namespace tessaly::boundary {

template <class T>
class Owned {
  public:
    Owned() noexcept = default;
    explicit Owned(T value) noexcept : value_(value), held_(true) {}
    Owned(Owned&& other) noexcept : value_(other.value_), held_(std::exchange(other.held_, false)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = other.value_;
            held_ = std::exchange(other.held_, false);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    bool has_value() const noexcept { return held_; }
    T& get() noexcept { return value_; }
    const T& get() const noexcept { return value_; }

    // Hands the value on; the holder no longer destroys it.
    T release() noexcept {
        held_ = false;
        return value_;
    }

    // Destroys the value now, if it is still held.
    void reset() noexcept {
        if (held_) {
            held_ = false;
            destroy(value_);
        }
    }

  private:
    T value_{};
    bool held_ = false;
};

}  // namespace tessaly::boundary
