#pragma once
// What the picker borrows from the process and must give back on every way
// out: the terminal's settings and the lines drawn on it, and standard error.
// The state is process-wide because exit handlers and signal handlers must
// reach it: give_back() runs at exit (so a plugin that ends the process still
// leaves a usable terminal) and from signal handlers, and uses only calls
// that are safe there.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessaly::pick {

// Opens /dev/tty (so standard input and output stay free for the caller),
// saves its settings and switches it to raw input: keys arrive one by one,
// unechoed, and Ctrl-C arrives as a byte instead of a signal. Returns the
// terminal's descriptor.
Result<int, std::string> take_terminal();

// From now on standard error goes to `log` (appended), or, without one, into
// a hidden file whose lines give_back() prints once the interface is gone.
// The plugin writes its failures there; on the terminal they would land in
// the middle of the rows.
Result<Unit, std::string> hold_stderr(const std::optional<std::string>& log);

// The lines below the prompt line now belong to the picker; give_back()
// erases them. Call once they are reserved.
void mark_drawn();

// Erases what was drawn (the cursor is on the prompt line between drawings),
// restores the terminal's settings, then puts standard error back and prints
// what it held. Each part happens once, whoever calls first.
void give_back() noexcept;

// Writes all of `bytes` to `fd`, retrying after interruptions. False when the
// descriptor refuses.
bool write_all(int fd, std::string_view bytes) noexcept;

}  // namespace tessaly::pick
