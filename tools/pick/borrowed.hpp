#pragma once
// Something the picker borrows from the process (the terminal, standard
// error) and must give back from exit and signal handlers, on any thread.
// It is marked given back only once it is, and it changes hands only with
// signals held on the changing thread; a second thread that wants it
// meanwhile waits for the first. So a signal that lands in the middle of a
// change never finds the thing half changed and marked done.

#include <signal.h>

#include <atomic>

namespace tessaly::pick {

class Borrowed {
  public:
    enum State : int {
        RETURNED,  // the process's own (or never borrowed)
        CHANGING,  // one thread is giving it back or borrowing it
        HELD,      // the picker's
    };

    // Moves from `from` to CHANGING and answers true; false when it is in
    // another state. Waits while another thread changes it.
    bool begin(State from) noexcept;
    // Ends a change that begin() started.
    void end(State to) noexcept { state_.store(to); }

  private:
    std::atomic<int> state_{RETURNED};
    static_assert(std::atomic<int>::is_always_lock_free, "used in signal handlers");
};

// Every signal that runs a handler blocked on this thread for the lifetime
// of the object.
class SignalsHeld {
  public:
    SignalsHeld() noexcept;
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_;
};

}  // namespace tessaly::pick
