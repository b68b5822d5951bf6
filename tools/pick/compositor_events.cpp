#include "compositor_events.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "compositor/exchange/discovery.hpp"

namespace tessaly::pick {
namespace {

// Longer than any event's name and its ">>".
constexpr std::size_t LINE_START = 32;
// A socket that is there answers at once; one that hangs must not hold up the
// first drawing.
constexpr std::chrono::milliseconds CONNECT_WITHIN{200};

}  // namespace

void CompositorEvents::open() {
    connection_.reset();
    line_start_.clear();
    // The signature read silently: a missing one is the plugin's to say.
    const auto signature = compositor::instance_signature();
    if (!signature) {
        return;
    }
    const std::string path = compositor::locate_socket(signature.value()).event_socket_path();
    auto connected = compositor::compositor_connect(path, compositor::Deadline(CONNECT_WITHIN));
    if (connected) {
        connection_.emplace(std::move(connected.value()));
    }
}

bool CompositorEvents::changes_windows(std::string_view line_start) {
    const std::size_t end = line_start.find(">>");
    if (end == std::string_view::npos) {
        return false;
    }
    const std::string_view name = line_start.substr(0, end);
    return name == "openwindow" || name == "closewindow" || name == "movewindow" ||
           name == "movewindowv2" || name == "windowtitle" || name == "windowtitlev2";
}

bool CompositorEvents::read_changes() {
    bool changed = false;
    char buffer[16384];
    while (connection_) {
        const ssize_t got = ::recv(connection_->get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (got <= 0) {
            connection_.reset();  // the compositor went away: rows stop following it
            break;
        }
        for (const char c : std::string_view(buffer, static_cast<std::size_t>(got))) {
            if (c == '\n') {
                changed = changed || changes_windows(line_start_);
                line_start_.clear();
            } else if (line_start_.size() < LINE_START) {
                line_start_ += c;
            }
        }
    }
    return changed;
}

}  // namespace tessaly::pick
