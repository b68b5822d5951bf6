/*
 * Switches one process-wide terminal between its saved settings and raw input. take_terminal()
 * fills the descriptor and both settings, then goes through retake_terminal() like any later
 * return to raw input. Each switch starts with begin() on g_terminal and publishes the resulting
 * state with end(), while a SignalsHeld is in scope.
 */
#include "terminal.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "borrowed.hpp"
#include "paste.hpp"
#include "screen.hpp"

namespace tessaly::pick {
namespace {

// Set before the terminal is first taken; read by give_back_terminal().
int g_tty = -1;
termios g_saved_settings{};
termios g_raw_settings{};

Borrowed g_terminal;
std::atomic<bool> g_drawn{false};

bool apply_raw() noexcept {
    // TCSAFLUSH also discards input not yet read, so keys typed under the old settings are
    // dropped.
    if (::tcsetattr(g_tty, TCSAFLUSH, &g_raw_settings) != 0) {
        return false;
    }
    write_all(g_tty, PASTE_MODE_ON);
    return true;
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
        // A write may be short: if 4 of 10 bytes went out, the next pass sends the other 6.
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
        // Saved first because close() may overwrite errno.
        const int why = errno;
        ::close(fd);
        return Err{std::string("cannot read the terminal's settings: ") + std::strerror(why)};
    }
    // These globals must be set before retake_terminal(), which reads them.
    g_tty = fd;
    g_saved_settings = settings;
    // Without ICRNL, Enter arrives as a carriage return; without IXON, Ctrl-S and Ctrl-Q arrive as
    // keys.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    // A blocking read waits for at least one byte, with no timeout.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    g_raw_settings = settings;
    if (!retake_terminal()) {
        const int why = errno;
        give_back_terminal();
        return Err{std::string("cannot switch the terminal to raw input: ") + std::strerror(why)};
    }
    return fd;
}

void mark_drawn() {
    g_drawn.store(true);
}

void give_back_terminal() noexcept {
    const int saved_errno = errno;
    {
        SignalsHeld held;
        if (g_terminal.begin(Borrowed::HELD)) {
            // The exchange clears the mark, so a later give-back erases nothing unless
            // mark_drawn() ran again.
            if (g_drawn.exchange(false)) {
                write_all(g_tty, ERASE);
            }
            write_all(g_tty, PASTE_MODE_OFF);
            ::tcsetattr(g_tty, TCSAFLUSH, &g_saved_settings);
            g_terminal.end(Borrowed::RETURNED);
        }
    }
    errno = saved_errno;
}

bool retake_terminal() {
    SignalsHeld held;
    if (g_terminal.begin(Borrowed::HELD)) {
        const bool applied = apply_raw();
        g_terminal.end(Borrowed::HELD);  // even when refused: the end undoes what did apply
        return applied;
    }
    if (!g_terminal.begin(Borrowed::RETURNED)) {
        return false;
    }
    if (!apply_raw()) {
        // Restoring the settings may change errno, which take_terminal() puts in its message.
        const int why = errno;
        ::tcsetattr(g_tty, TCSAFLUSH, &g_saved_settings);
        g_terminal.end(Borrowed::RETURNED);
        errno = why;
        return false;
    }
    g_terminal.end(Borrowed::HELD);
    return true;
}

void let_keys_signal() {
    SignalsHeld held;
    if (g_terminal.begin(Borrowed::HELD)) {
        // Only ISIG differs from raw input, so keys stay unechoed.
        termios settings = g_raw_settings;
        settings.c_lflag |= ISIG;
        ::tcsetattr(g_tty, TCSANOW, &settings);
        g_terminal.end(Borrowed::HELD);
    }
}

}  // namespace tessaly::pick
