#pragma once
// The compositor's event socket (".socket2.sock" beside the control socket),
// read while the picker runs: one line per event, "NAME>>DATA". Only whether
// a window opened, closed, moved to another workspace or changed its title
// matters here (the rows then change), so only the start of each line is
// kept, however long a title makes it. Without an event socket (an older
// release, a simulator run without one), or once the compositor closes it,
// nothing is read and the picker works as it does without.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compositor/exchange/socket.hpp"

namespace tessaly::pick {

class CompositorEvents {
  public:
    // Connects to the event socket beside the compositor's control socket,
    // checked as every request's socket is (its peer is the user's own);
    // stays without one when that fails. Writes nothing.
    void open();

    // The descriptor to watch for reading; -1 when there is none.
    int fd() const { return connection_ ? connection_->get() : -1; }

    // Reads what has arrived, without waiting. True when an event in it
    // changes the windows the rows stand for. A closed or failed socket is
    // let go (fd() is -1 from then on).
    bool read_changes();

    // Whether the start of an event line ("openwindow>>0x..,") names a
    // change of the windows.
    static bool changes_windows(std::string_view line_start);

  private:
    std::optional<compositor::Connection> connection_;
    std::string line_start_;  // the current line's first bytes
};

}  // namespace tessaly::pick
