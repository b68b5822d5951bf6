#pragma once
// Fatal failures: defects and exhausted resources only. `fatal` writes the
// failure's own description to standard error at once, then unwinds the thread
// with a FatalFailure. Ordinary failures are values (see result.hpp), never this.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tessaly {

// Where a failure was raised. Taken from the compilers' builtins rather than
// std::source_location, which Clang 14 cannot build with libstdc++ 12.
struct RaisedAt {
    const char* file;
    uint32_t line;
};

class FatalFailure : public std::exception {
  public:
    FatalFailure(std::string message, RaisedAt where);
    const char* what() const noexcept override { return message_.c_str(); }
    const RaisedAt& where() const noexcept { return where_; }

  private:
    std::string message_;
    RaisedAt where_;
};

[[noreturn]] void fatal(std::string_view message, const char* file = __builtin_FILE(),
                        uint32_t line = __builtin_LINE());

// Writes raw bytes to standard error, retrying short writes; never throws and
// never allocates, so it is safe on every failure path.
void write_stderr(std::string_view text) noexcept;

}  // namespace tessaly
