#pragma once
// Holds one owned boundary value and destroys it through its own table when
// the holder goes out of scope, unless the value was handed on with
// `release`. The search and the selection handler own what the host passes
// in and what they build for it, and a fatal failure unwinding through them
// must not leak either.

#include <utility>

#include "boundary/values.hpp"

namespace tessaly::search {

template <class T>
class Owned {
  public:
    explicit Owned(T value) noexcept : value_(value) {}
    ~Owned() {
        if (held_) {
            boundary::destroy(value_);
        }
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    T& get() noexcept { return value_; }
    const T& get() const noexcept { return value_; }

    // Hands the value on; the holder no longer destroys it.
    T release() noexcept {
        held_ = false;
        return value_;
    }

  private:
    T value_;
    bool held_ = true;
};

}  // namespace tessaly::search
