#pragma once
// Signals while the interface runs become bytes on a pipe that the main loop
// watches beside the terminal, so it acts between two drawings, never in the
// middle of one. Outside the interface (before it starts, and while the
// chosen window is focused) a signal that ends a program gives back the
// terminal and standard error at once and ends the process as it would have
// without the picker; a stop gives the terminal back for good and stops. A
// crash gives everything back on its way down. Every signal whose default
// is to end the program is handled so, except SIGPIPE, which is ignored: a
// log or an output whose reader left fails its writes instead.

namespace tessaly::pick {

// Installs the handlers; returns the read end of the pipe, or -1.
int install_signal_handlers();

// Whether the main loop is watching the pipe.
void set_interface_running(bool running);

// The next signal waiting on the pipe, or 0 when there is none.
int next_signal(int pipe_fd);

// Stops the process as SIGTSTP does by default, and returns once it is
// continued. The kernel leaves alone a process that nothing could continue
// (one started by a terminal emulator rather than by a shell); it returns at
// once then.
void stop_process();

// Gives everything back and ends the process the way `signo` ends it, so the
// caller sees the signal in the status (SIGINT ends with status 130 like
// leaving does).
[[noreturn]] void end_by_signal(int signo);

}  // namespace tessaly::pick
