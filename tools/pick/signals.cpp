#include "signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "session.hpp"
#include "terminal.hpp"

namespace tessaly::pick {
namespace {

int g_pipe_write = -1;
volatile sig_atomic_t g_interface_running = 0;

// Signals whose default ends the program without a fault: a leave key
// pressed from outside (INT), the terminal or the session going away, and
// every other one a program may be sent. The real-time signals are added to
// these when the handlers are installed.
constexpr int ENDING[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
// Faults: the terminal is given back and the default action then runs.
constexpr int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Signals the interface answers: a new size, a stop and a continue.
constexpr int ANSWERED[] = {SIGWINCH, SIGTSTP, SIGCONT};

void on_signal(int signo) {
    const int saved_errno = errno;
    if (g_interface_running != 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe_write, &byte, 1);
    } else if (signo == SIGTSTP) {
        // Nothing redraws the interface outside the main loop, so the
        // terminal stays given back after the stop.
        give_back_terminal();
        ::signal(SIGTSTP, SIG_DFL);
        ::raise(SIGTSTP);  // held until this handler returns
    } else if (signo != SIGWINCH && signo != SIGCONT) {
        end_by_signal(signo);
    }
    errno = saved_errno;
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
    ::signal(SIGPIPE, SIG_IGN);
    for (int signo : ENDING) {
        handle(signo, on_signal, SA_RESTART);
    }
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) {
        handle(signo, on_signal, SA_RESTART);
    }
    for (int signo : ANSWERED) {
        handle(signo, on_signal, SA_RESTART);
    }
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

void stop_process() {
    struct sigaction stop {};
    struct sigaction answered {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &answered);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &answered, nullptr);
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
