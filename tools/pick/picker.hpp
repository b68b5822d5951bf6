#pragma once
// The interactive part of tessaly-pick: the prompt, the rows and the keys,
// driving the plugin the way a launcher's frame loop does. Every change of
// the typed text starts a search at once (keys that arrive together, such as
// a paste, make one change); while the newest search runs, the loop polls it
// between short sleeps and keeps showing the rows it has, so typing never
// blanks the list. Searches that a newer one replaced answer Cancelled and
// are forgotten.

#include <cstddef>
#include <string>
#include <vector>

#include "host.hpp"

namespace tessaly::pick {

struct Choice {
    enum class Kind {
        Row,           // Enter on a row: `row` is it
        NoRows,        // Enter when the newest search listed nothing
        Left,          // Esc, Ctrl-C, Ctrl-G or SIGINT
        Signal,        // a signal that ends the process: `signal` is it
        TerminalGone,  // the terminal stopped answering
    };
    Kind kind = Kind::Left;
    host::Row row;
    int signal = 0;
};

// Runs the interface on `tty` (already in raw mode) until the user chooses or
// leaves. `signals` is the pipe of install_signal_handlers(). The lines drawn
// are still on the terminal when it returns; give_back() erases them.
Choice run_picker(const host::Host& host, int tty, int signals, unsigned max_height);

}  // namespace tessaly::pick
