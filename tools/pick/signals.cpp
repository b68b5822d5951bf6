#include "signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "session.hpp"

namespace tessaly::pick {
namespace {

int g_pipe_write = -1;
volatile sig_atomic_t g_interface_running = 0;

// Signals that end the picker: a leave key pressed from outside (INT), or the
// terminal or the session going away.
constexpr int ENDING[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Faults: the terminal is given back and the default action then runs.
constexpr int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void on_signal(int signo) {
    const int saved_errno = errno;
    if (g_interface_running != 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe_write, &byte, 1);
        errno = saved_errno;
        return;
    }
    if (signo == SIGWINCH) {
        errno = saved_errno;
        return;
    }
    end_by_signal(signo);
}

void on_fault(int) {
    // SA_RESETHAND has restored the default action; returning repeats the
    // fault (or, after abort(), lets abort finish) with it.
    give_back();
}

void handle(int signo, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
}

}  // namespace

int install_signal_handlers() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    g_pipe_write = fds[1];
    for (int signo : ENDING) {
        handle(signo, on_signal, SA_RESTART);
    }
    handle(SIGWINCH, on_signal, SA_RESTART);
    for (int signo : FAULTS) {
        handle(signo, on_fault, SA_RESETHAND | SA_NODEFER);
    }
    return fds[0];
}

void set_interface_running(bool running) {
    g_interface_running = running ? 1 : 0;
}

int next_signal(int pipe_fd) {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(pipe_fd, &byte, 1);
        if (n == 1) {
            return byte;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return 0;
    }
}

void end_by_signal(int signo) {
    give_back();
    if (signo == SIGINT) {
        ::_exit(130);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signo);
    ::_exit(128 + signo);
}

}  // namespace tessaly::pick
