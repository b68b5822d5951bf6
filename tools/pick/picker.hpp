#pragma once
// The interactive part of tessaly-pick: the prompt, the rows and the keys,
// driving the plugin the way a launcher's frame loop does. Every change of
// the typed text starts a search at once (keys that arrive together, and a
// paste, make one change); while the newest search runs, the loop asks it
// at a short pace (search_pace.hpp) and keeps showing the rows it has, so
// typing never blanks the list. Searches that a newer one replaced answer
// Cancelled and are forgotten. The first drawing waits for the first rows
// (a little while at most), so the interface appears with them. While the
// compositor's event socket tells of windows that open, close, move or
// change their titles, the text is searched again, one search at a time and
// at most every REFRESH_EVERY, and the highlight stays on its window.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host.hpp"
#include "search_pace.hpp"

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

struct PickerSetup {
    unsigned max_height = 12;
    std::string query;  // the typed text to start with
    WaitStyle wait = WaitStyle::Spin;
    // Processes whose windows have no row: the picker's own terminal among
    // them (own_terminal.hpp).
    std::vector<std::uint32_t> left_out_pids;
};

// Runs the interface on `tty` (already in raw mode) until the user chooses or
// leaves. `signals` is the pipe of install_signal_handlers(). The lines drawn
// are still on the terminal when it returns (for a chosen row, marked as
// waiting while the window is focused); giving the terminal back erases them.
Choice run_picker(const host::Host& host, int tty, int signals, const PickerSetup& setup);

}  // namespace tessaly::pick
