#include "plugin_words.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "borrowed.hpp"

namespace tessaly::pick {
namespace {

// How long the end of the picker waits for a log that takes its lines slowly.
constexpr int LOG_WAIT_MS = 1000;
// The status line needs the last line only; older text is not kept for it.
constexpr off_t NEWEST_KEPT = 4096;

// Set before standard error is moved; read by give_back_stderr().
int g_saved_stderr = -1;  // the caller's standard error
int g_held = -1;          // the hidden file
int g_log = -1;           // the log, when there is one

Borrowed g_stderr;
std::atomic<off_t> g_logged{0};  // how much of the hidden file the log has
std::atomic<bool> g_log_gone{false};
off_t g_shown = 0;  // how much of it the status line has seen (main thread only)

static_assert(std::atomic<off_t>::is_always_lock_free, "the log is written in signal handlers");

off_t held_size() noexcept {
    struct stat held {};
    return ::fstat(g_held, &held) == 0 ? held.st_size : 0;
}

// Copies the hidden file from `from` to `to` on `fd`; answers where it
// stopped. `wait_ms` bounds the wait for a descriptor that is not ready.
off_t copy_held(int fd, off_t from, off_t to, int wait_ms, bool& gone) noexcept {
    char buffer[4096];
    while (from < to) {
        const size_t want = static_cast<size_t>(std::min<off_t>(to - from, sizeof buffer));
        const ssize_t got = ::pread(g_held, buffer, want, from);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return from;
        }
        ssize_t put = 0;
        while (put < got) {
            const ssize_t n = ::write(fd, buffer + put, static_cast<size_t>(got - put));
            if (n > 0) {
                put += n;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN && wait_ms > 0) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, wait_ms) > 0) {
                    continue;
                }
            }
            if (n < 0 && errno != EAGAIN) {
                gone = true;  // a closed pipe, a full disk: what is left would fail the same way
            }
            return from + put;
        }
        from += got;
    }
    return from;
}

void forward_to_log(int wait_ms) noexcept {
    if (g_log < 0 || g_log_gone.load()) {
        return;
    }
    bool gone = false;
    g_logged.store(copy_held(g_log, g_logged.load(), held_size(), wait_ms, gone));
    if (gone) {
        g_log_gone.store(true);
    }
}

}  // namespace

Result<Unit, std::string> hold_stderr(const std::optional<std::string>& log) {
    if (log) {
        g_log = ::open(log->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (g_log < 0) {
            return Err{"cannot open the log " + *log + ": " + std::strerror(errno)};
        }
        // A log that stops reading (a FIFO) must not stop the interface.
        ::fcntl(g_log, F_SETFL, ::fcntl(g_log, F_GETFL) | O_NONBLOCK);
    }
    const int held = ::memfd_create("tessaly-pick-stderr", MFD_CLOEXEC);
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Every write lands at the end, wherever anyone reads.
    if (held < 0 || saved < 0 || ::fcntl(held, F_SETFL, O_APPEND) != 0 ||
        ::dup2(held, STDERR_FILENO) < 0) {
        const int why = errno;
        if (saved >= 0) {
            ::close(saved);
        }
        if (held >= 0) {
            ::close(held);
        }
        return Err{std::string("cannot hold standard error: ") + std::strerror(why)};
    }
    g_held = held;
    g_saved_stderr = saved;
    if (g_stderr.begin(Borrowed::RETURNED)) {
        g_stderr.end(Borrowed::HELD);
    }
    return Unit{};
}

std::optional<std::string> newest_words() {
    forward_to_log(0);  // also what a log that was not ready has still to take
    const off_t end = held_size();
    if (end <= g_shown) {
        return std::nullopt;
    }
    const off_t from = std::max(g_shown, end - NEWEST_KEPT);
    std::string text(static_cast<size_t>(end - from), '\0');
    const ssize_t got = ::pread(g_held, text.data(), text.size(), from);
    text.resize(got < 0 ? 0 : static_cast<size_t>(got));
    g_shown = end;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    const std::size_t line = text.find_last_of('\n');
    return line == std::string::npos ? text : text.substr(line + 1);
}

void give_back_stderr() noexcept {
    const int saved_errno = errno;
    {
        SignalsHeld held;
        if (g_stderr.begin(Borrowed::HELD)) {
            // Standard error is back first, so what the plugin writes from now
            // on goes straight there and nothing falls between the two.
            ::dup2(g_saved_stderr, STDERR_FILENO);
            if (g_log >= 0) {
                forward_to_log(LOG_WAIT_MS);
            } else {
                bool gone = false;
                copy_held(STDERR_FILENO, 0, held_size(), LOG_WAIT_MS, gone);
            }
            g_stderr.end(Borrowed::RETURNED);
        }
    }
    errno = saved_errno;
}

}  // namespace tessaly::pick
