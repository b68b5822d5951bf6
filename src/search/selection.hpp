#pragma once
// The selection handler: focuses the window a chosen row stands for.

#include "boundary/records.hpp"

namespace tessaly::search {

// Runs on the host's thread and waits for the compositor's answer. Takes
// ownership of `selection` and destroys it before returning, on every path.
// The row's id names the process (its low 32 bits; 0 when the id is absent)
// and which of that process's windows with the row's "class: title" it is
// (row_id.hpp). The window list is fetched first (silently; a failure only
// means the pid is used): when that process has several windows, or no
// process of its own (pid 0 or negative), that window, or the first with the
// text when the list has changed, is focused by its address; otherwise, and
// when no window has the text, the process by its pid. List and focus together stay
// within one exchange bound. A failed focus request writes "Sed: " and the
// error's debug rendering to standard error. Always returns Close, also after
// a failure, so the launcher never lingers on a choice it cannot act on.
boundary::HandleResult handle_selection(boundary::Match selection);

}  // namespace tessaly::search
