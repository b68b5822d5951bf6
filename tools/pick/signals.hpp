#pragma once
// Signals while the interface runs become bytes on a pipe that the main loop
// watches beside the terminal, so it leaves between two drawings, never in the
// middle of one. Outside the interface (before it starts, and while the
// chosen row is handed over) a signal gives back the terminal and standard
// error at once and ends the process as it would have without the picker.
// A crash does the same on its way down.

namespace tessaly::pick {

// Installs the handlers; returns the read end of the pipe.
int install_signal_handlers();

// Whether the main loop is watching the pipe.
void set_interface_running(bool running);

// The next signal waiting on the pipe, or 0 when there is none.
int next_signal(int pipe_fd);

// Gives everything back and ends the process the way `signo` ends it, so the
// caller sees the signal in the status (SIGINT ends with status 130 like
// leaving does).
[[noreturn]] void end_by_signal(int signo);

}  // namespace tessaly::pick
