#pragma once
// Fatal failures: defects and exhausted resources only. `fatal` writes the
// failure's own description to standard error at once, then unwinds the thread
// with a FatalFailure. Ordinary failures are values (see result.hpp), never this.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/source_place.hpp"

namespace tessaly {

class FatalFailure : public std::exception {
  public:
    FatalFailure(std::string message, SourcePlace where);
    const char* what() const noexcept override { return message_.c_str(); }
    const SourcePlace& where() const noexcept { return where_; }

  private:
    std::string message_;
    SourcePlace where_;
};

[[noreturn]] void fatal(std::string_view message, const char* file = __builtin_FILE(),
                        uint32_t line = __builtin_LINE());

// Writes raw bytes to standard error, retrying short writes; never throws and
// never allocates, so it is safe on every failure path.
void write_stderr(std::string_view text) noexcept;

}  // namespace tessaly
