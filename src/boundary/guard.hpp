#pragma once
// The AbortGuard: the last line between a failure inside the plugin and the
// host's process. Every entry point and every table or lock function the host
// can call runs its body through a guard. A failure that escapes the body ends
// the process with exit status 1 by a normal exit, after writing where the
// guard stood; nothing ever unwinds into the host.

#include <cstdint>
#include <utility>

#include "core/source_place.hpp"

namespace tessaly::boundary {

// Inside a catch block: writes the description of the exception in flight to
// standard error, unless it is a FatalFailure, which described itself when it
// was raised. Anything else (std::bad_alloc, a library's exception) is treated
// as a fatal failure too, so it gets a description first. Never throws.
void describe_current_failure(const SourcePlace& caught_at) noexcept;

// Writes the guard's three messages for `where` and exits with status 1.
[[noreturn]] void abort_across_boundary(const SourcePlace& where) noexcept;

class AbortGuard {
  public:
    // The location defaults to the place the guard is made: the entry point's
    // own definition.
    constexpr explicit AbortGuard(const char* file = __builtin_FILE(),
                                  uint32_t line = __builtin_LINE()) noexcept
        : where_{file, line} {}

    template <class Body>
    decltype(auto) run(Body&& body) const noexcept {
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            describe_current_failure(where_);
            abort_across_boundary(where_);
        }
    }

    const SourcePlace& where() const noexcept { return where_; }

  private:
    SourcePlace where_;
};

}  // namespace tessaly::boundary
