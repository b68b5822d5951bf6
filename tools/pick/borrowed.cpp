#include "borrowed.hpp"

#include <time.h>

namespace tessaly::pick {

bool Borrowed::begin(State from) noexcept {
    // Bounded: a change that never ends belongs to a thread that a fault
    // stopped, and the thing is then past saving anyway.
    for (int waited_ms = 0; waited_ms < 2000; ++waited_ms) {
        int expected = from;
        if (state_.compare_exchange_strong(expected, CHANGING)) {
            return true;
        }
        if (expected != CHANGING) {
            return false;
        }
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

SignalsHeld::SignalsHeld() noexcept {
    sigset_t all;
    sigfillset(&all);
    // A picker in the background must still be stopped by the terminal when
    // it changes the settings, not change them under the shell; those stops
    // run no handler, so they cannot find anything half changed.
    sigdelset(&all, SIGTTOU);
    sigdelset(&all, SIGTTIN);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

SignalsHeld::~SignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace tessaly::pick
