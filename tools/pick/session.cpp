#include "session.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "screen.hpp"

namespace tessaly::pick {
namespace {

// Set once before any handler can run; read by give_back().
int g_tty = -1;
termios g_saved_settings{};
int g_saved_stderr = -1;  // the caller's standard error while it is redirected
int g_held = -1;          // the hidden file of held lines, when there is no log

std::atomic<bool> g_terminal_taken{false};
std::atomic<bool> g_drawn{false};
std::atomic<bool> g_stderr_redirected{false};

static_assert(std::atomic<bool>::is_always_lock_free, "give_back runs in signal handlers");

void give_back_at_exit() {
    give_back();
}

void copy_held_lines() noexcept {
    if (::lseek(g_held, 0, SEEK_SET) != 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(g_held, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || !write_all(g_saved_stderr, std::string_view(buffer, static_cast<size_t>(n)))) {
            return;
        }
    }
}

}  // namespace

bool write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

Result<int, std::string> take_terminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Err{std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno)};
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        const int why = errno;
        ::close(fd);
        return Err{std::string("cannot read the terminal's settings: ") + std::strerror(why)};
    }
    g_tty = fd;
    g_saved_settings = settings;

    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    std::atexit(give_back_at_exit);
    g_terminal_taken.store(true);
    if (::tcsetattr(fd, TCSAFLUSH, &settings) != 0) {
        const int why = errno;
        give_back();
        return Err{std::string("cannot switch the terminal to raw input: ") + std::strerror(why)};
    }
    return fd;
}

Result<Unit, std::string> hold_stderr(const std::optional<std::string>& log) {
    const int target = log ? ::open(log->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                           : ::memfd_create("tessaly-pick-stderr", MFD_CLOEXEC);
    if (target < 0) {
        return Err{(log ? "cannot open the log " + *log : std::string("cannot hold standard error")) +
                   ": " + std::strerror(errno)};
    }
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || ::dup2(target, STDERR_FILENO) < 0) {
        const int why = errno;
        if (saved >= 0) {
            ::close(saved);
        }
        ::close(target);
        return Err{std::string("cannot redirect standard error: ") + std::strerror(why)};
    }
    g_saved_stderr = saved;
    if (log) {
        ::close(target);
    } else {
        g_held = target;
    }
    g_stderr_redirected.store(true);
    return Unit{};
}

void mark_drawn() {
    g_drawn.store(true);
}

void give_back() noexcept {
    const int saved_errno = errno;
    if (g_terminal_taken.exchange(false)) {
        if (g_drawn.exchange(false)) {
            write_all(g_tty, ERASE);
        }
        ::tcsetattr(g_tty, TCSAFLUSH, &g_saved_settings);
    }
    if (g_stderr_redirected.exchange(false)) {
        if (g_held >= 0) {
            copy_held_lines();
        }
        ::dup2(g_saved_stderr, STDERR_FILENO);
    }
    errno = saved_errno;
}

}  // namespace tessaly::pick
