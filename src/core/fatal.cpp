/*
 * Writes a failure's message and place to standard error piece by piece, then throws them as an
 * exception for the thread to unwind with.
 */
#include "core/fatal.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tessaly {

FatalFailure::FatalFailure(std::string message, SourcePlace where)
    : message_(std::move(message)), where_(where) {}

void write_stderr(std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void fatal(std::string_view message, const char* file, uint32_t line_number) {
    // A uint32_t has at most 10 digits, so the conversion always fits and `ec` needs no check.
    char line[24];
    auto [end, ec] = std::to_chars(line, line + sizeof line, line_number);
    (void)ec;
    write_stderr("fatal failure: ");
    write_stderr(message);
    write_stderr(", at ");
    write_stderr(file);
    write_stderr(":");
    write_stderr(std::string_view(line, static_cast<size_t>(end - line)));
    write_stderr("\n");
    // Thrown last: copying the message may itself fail for want of memory, and by now the text is
    // written.
    throw FatalFailure(std::string(message), SourcePlace{file, line_number});
}

}  // namespace tessaly
