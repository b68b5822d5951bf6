#pragma once
// Where the compositor's control socket is. Releases up to v0.39 serve it
// under /tmp/hypr/<signature>/; today's serve it under
// $XDG_RUNTIME_DIR/hypr/<signature>/, and their own hyprctl looks under
// /run/user/<uid>/hypr/ when that variable is unset, where a login manager
// makes the runtime directory. The runtime directory is the user's own
// (mode 0700), while /tmp is shared with every user, where anyone may make
// /tmp/hypr first: so the runtime directory's socket wins whenever it
// exists, and /tmp decides only when the user's own place has nothing.

#include <optional>
#include <string>
#include <string_view>

#include "compositor/exchange/error.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// HYPRLAND_INSTANCE_SIGNATURE, read afresh at every call. Missing or not
// UTF-8, it fails as SocketIo whose signature_words are "Is hyprland
// running?" or "wtf no unicode?". Writes nothing.
Result<std::string, CompositorError> instance_signature();

// "/tmp/hypr/" + `signature` + "/" + `file_name`: the specified place.
std::string tmp_instance_file(std::string_view signature, std::string_view file_name);

// The runtime directory the compositor's socket is looked for under:
// XDG_RUNTIME_DIR when it is an absolute path; /run/user/<uid> (this
// process's real user) when it is unset or empty, as hyprctl does; none when
// it is a relative path, which would name a different place from every
// working directory the host happens to be in. Reads the variable afresh.
std::optional<std::string> runtime_directory();

// runtime_directory() + "/hypr/" + `signature` + "/.socket.sock", or none
// when there is no runtime directory.
std::optional<std::string> current_socket_path(std::string_view signature);

// Which place the socket was found at. It also says how the compositor writes
// its replies: the releases that serve each place differ (window_schema.hpp).
enum class SocketLocation {
    // "/tmp/hypr/<signature>/.socket.sock"
    Classic,
    // "<runtime directory>/hypr/<signature>/.socket.sock"
    Current,
};

struct SocketPlace {
    std::string path;
    SocketLocation location = SocketLocation::Classic;
    // When the runtime directory was looked at and had no socket: its path
    // and what looking found, for a failure at /tmp to name both places.
    std::string passed_over;

    // The event socket (".socket2.sock") in the same directory. Nothing in
    // the plugin listens to it.
    std::string event_socket_path() const;
};

// The runtime directory's socket when a file exists at its path, whatever
// answers there; the /tmp place otherwise. Reads XDG_RUNTIME_DIR afresh;
// connects to nothing.
SocketPlace locate_socket(std::string_view signature);

// The path of the control socket a request uses now (locate_socket for the
// instance signature). A missing or non-UTF-8 signature writes its one line
// to standard error and fails as SocketIo, so callers treat it like an
// unreachable socket.
Result<std::string, CompositorError> compositor_socket_path();

// The event socket beside it.
Result<std::string, CompositorError> compositor_event_socket_path();

}  // namespace tessaly::compositor
