#pragma once
// Everything the picker borrows from the process, given back together on
// every way out: the terminal (terminal.hpp) and standard error
// (plugin_words.hpp). The terminal goes first, so the held lines are printed
// below the shell's prompt line, not over the rows.

namespace tessaly::pick {

// Gives everything back when the process exits, so a plugin that ends the
// process (through its guard) still leaves a usable terminal. Call once,
// before anything is borrowed.
void give_back_at_exit();

// Gives back what is still borrowed. Safe in signal handlers, on any thread.
void give_back() noexcept;

}  // namespace tessaly::pick
