#pragma once
// Fatal failures: defects and exhausted resources only. `fatal` writes the
// failure's own description to standard error at once, then unwinds the thread
// with a FatalFailure. Ordinary failures are values (see result.hpp), never this.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace tessaly {

class FatalFailure : public std::exception {
public:
    FatalFailure(std::string message, std::source_location where);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::source_location& where() const noexcept { return where_; }

private:
    std::string message_;
    std::source_location where_;
};

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Writes raw bytes to standard error, retrying short writes; never throws and
// never allocates, so it is safe on every failure path.
void write_stderr(std::string_view text) noexcept;

}  // namespace tessaly
