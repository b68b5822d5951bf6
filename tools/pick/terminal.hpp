#pragma once
// The terminal the picker draws on, borrowed from the process and given back
// on every way out. Its state is process-wide because exit and signal
// handlers give it back: give_back_terminal() uses only calls that are safe
// in a signal handler, may run on any thread, and marks the terminal given
// back only once its settings are restored, so a signal that lands while it
// runs (or while the terminal is taken again) never leaves it raw.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessaly::pick {

// Opens /dev/tty (so standard input and output stay free for the caller),
// saves its settings and switches it to raw input: keys arrive one by one,
// unechoed, Ctrl-C arrives as a byte instead of a signal, and a paste
// arrives bracketed. Returns the terminal's descriptor.
Result<int, std::string> take_terminal();

// The lines below the prompt line now belong to the picker; giving the
// terminal back erases them. Call once they are reserved.
void mark_drawn();

// Erases what was drawn (the cursor is on the prompt line between drawings),
// turns bracketed paste off and restores the saved settings. Once given
// back, it does nothing until the terminal is taken again.
void give_back_terminal() noexcept;

// After a stop: the raw settings and bracketed paste again (also when the
// terminal was never given back, since whoever ran meanwhile may have
// changed them). False when the terminal refuses.
bool retake_terminal();

// While the chosen window is focused: keys are not read, so Ctrl-C is a
// signal again and can end a focus request that hangs.
void let_keys_signal();

// Writes all of `bytes` to `fd`, retrying after interruptions. False when the
// descriptor refuses.
bool write_all(int fd, std::string_view bytes) noexcept;

}  // namespace tessaly::pick
