#pragma once
// The selection handler: focuses the window a chosen row stands for.

#include "boundary/records.hpp"

namespace tessaly::search {

// Runs on the host's thread and waits for the compositor's answer. Takes
// ownership of `selection` and destroys it before returning, on every path.
// The row's id names the process (its low 32 bits; 0 when the id is absent)
// and which of that process's windows with the row's "class: title" it is
// (row_id.hpp). The window list is fetched first (silently; a failure only
// means the pid is used). The window the row showed in one of the latest
// searches (row_memory.hpp) is the one focused while that process still
// lists it; when it is gone, the ordinal-th window of the process with the
// row's text, or the first with the text. That window is named by its
// address when the process has several windows, or no process of its own
// (pid 0 or negative); otherwise, and when no window has the text, the
// process by its pid, and when the process has several windows and none with
// the text, one line on standard error says that the compositor picks. List
// and focus together stay within one exchange bound. A failed focus request
// writes "Sed: " and the error's debug rendering to standard error. Always
// returns Close, also after a failure, so the launcher never lingers on a
// choice it cannot act on.
boundary::HandleResult handle_selection(boundary::Match selection);

}  // namespace tessaly::search
