#pragma once
// The selection handler: focuses the window a chosen row stands for.

#include "boundary/records.hpp"

namespace tessaly::search {

// Runs on the host's thread and waits for the compositor's answer. Takes
// ownership of `selection` and destroys it before returning, on every path.
// Only the row's id is read: its low 32 bits name the process to focus (0
// when the id is absent). A failed focus request writes "Sed: " and the
// error's debug rendering to standard error. Always returns Close, also after
// a failure, so the launcher never lingers on a choice it cannot act on.
boundary::HandleResult handle_selection(boundary::Match selection);

}  // namespace tessaly::search
