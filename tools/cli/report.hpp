#pragma once
// How every tool speaks: a complaint is one line on standard error,
// "TOOL: MESSAGE", and a usage complaint ends in " (try --help)"; whatever a
// tool prints goes through write_all, so a failed write is named with the
// system's reason ("cannot write standard output: No space left on device").

#include <string>
#include <string_view>

namespace tessaly::cli {

// The exit status of a usage error, an unreadable input or a failed write.
inline constexpr int FAILED = 2;

// All of `text` to `fd`, retrying short and interrupted writes: 0, or the
// errno of the write that failed.
int write_all(int fd, std::string_view text) noexcept;

// strerror's words for `error`.
std::string reason(int error);

// Writes "TOOL: MESSAGE\n" to standard error.
void complain(std::string_view tool, std::string_view message) noexcept;

// complain(tool, message + " (try --help)"); answers FAILED.
int usage_error(std::string_view tool, std::string_view message) noexcept;

// Writes `text` to standard output: 0, or FAILED after complaining
// "cannot write standard output: REASON". For --help, --version and results.
int print(std::string_view tool, std::string_view text) noexcept;

}  // namespace tessaly::cli
