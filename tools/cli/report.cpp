/*
 * Writes text to a descriptor until all of it is out, and builds the tools' messages on that loop.
 * The message functions are noexcept, so when memory for the full wording runs out they catch the
 * exception and send a shorter text. print and usage_error report through complain, which ignores
 * its own write errors.
 */
#include "cli/report.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessaly::cli {

int write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            return errno;
        }
        // A zero return sets no errno and makes no progress, so it becomes EIO rather than an
        // endless loop.
        if (wrote == 0) {
            return EIO;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

std::string reason(int error) {
    return std::strerror(error);
}

void complain(std::string_view tool, std::string_view message) noexcept {
    try {
        std::string line;
        // The 3 covers ": " and the newline, so the appends below need no further allocation.
        line.reserve(tool.size() + message.size() + 3);
        line.append(tool).append(": ").append(message).push_back('\n');
        // Standard error is the last resort: nothing is left to tell if it fails.
        (void)write_all(STDERR_FILENO, line);
    } catch (...) {
        (void)write_all(STDERR_FILENO, message);
    }
}

int usage_error(std::string_view tool, std::string_view message) noexcept {
    try {
        complain(tool, std::string(message) + " (try --help)");
    } catch (...) {
        complain(tool, message);
    }
    return FAILED;
}

int print(std::string_view tool, std::string_view text) noexcept {
    if (const int error = write_all(STDOUT_FILENO, text); error != 0) {
        try {
            complain(tool, "cannot write standard output: " + reason(error));
        } catch (...) {
            complain(tool, "cannot write standard output");
        }
        return FAILED;
    }
    return 0;
}

}  // namespace tessaly::cli
