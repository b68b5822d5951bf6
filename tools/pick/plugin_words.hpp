#pragma once
// What the plugin writes to standard error while the picker runs: its
// failures ("Is hyprland running?", a compositor that cannot be reached).
// On the terminal they would land in the middle of the rows, so standard
// error goes into a hidden file instead. The picker reads that file for the
// status line, copies it to the log as it goes, and, without a log, prints
// it once the interface is gone. Standard error is put back by
// give_back_stderr(), which is safe in signal handlers and loses nothing
// written before it: the hidden file is written only at its end and read
// only at given offsets, so no reader moves the place where writes land.

#include <optional>
#include <string>

#include "core/result.hpp"

namespace tessaly::pick {

// Opens `log` when there is one (call before the terminal is taken: opening
// a FIFO waits for its reader, and only an ordinary terminal lets Ctrl-C
// end that wait), then moves standard error into the hidden file.
Result<Unit, std::string> hold_stderr(const std::optional<std::string>& log);

// The last line of what the plugin wrote since the previous call (absent
// when it wrote nothing since), and what it wrote goes on to the log. A log
// that is not ready to take more (a FIFO) gets it at a later call; a log
// that is gone (a closed pipe) gets nothing more.
std::optional<std::string> newest_words();

// Puts standard error back, then hands over what is still held: to the log
// when there is one, otherwise every held line to standard error. Once.
void give_back_stderr() noexcept;

}  // namespace tessaly::pick
