#pragma once
// Finding the compositor's control socket. Older releases serve it under
// /tmp/hypr/<signature>/; newer ones moved it to
// $XDG_RUNTIME_DIR/hypr/<signature>/. The /tmp place is always asked first,
// and the newer place only when nothing exists there at all, so a session
// that has the /tmp socket behaves exactly as it always has.

#include <optional>
#include <string>
#include <string_view>

#include "compositor/error.hpp"
#include "compositor/socket.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// Whether a failed request says why on standard error.
enum class FailureReport {
    Written,
    Silent,
};

// HYPRLAND_INSTANCE_SIGNATURE, read afresh at every call. Missing or not UTF-8,
// it fails as SocketIo and, unless silenced, writes "Is hyprland running?" or
// "wtf no unicode?" on a line of its own.
Result<std::string, CompositorError> instance_signature(
    FailureReport words = FailureReport::Written);

// "/tmp/hypr/" + HYPRLAND_INSTANCE_SIGNATURE + "/.socket.sock", read afresh at
// every call. A missing or non-UTF-8 signature writes its one line to standard
// error and fails as SocketIo, so callers treat it like an unreachable socket.
Result<std::string, CompositorError> compositor_socket_path();

// The path of the compositor's event socket in the same instance directory.
// Nothing in the plugin listens to it.
Result<std::string, CompositorError> compositor_event_socket_path();

// "$XDG_RUNTIME_DIR/hypr/" + `signature` + "/.socket.sock", or none when
// XDG_RUNTIME_DIR is unset or not an absolute path. Reads the variable afresh.
std::optional<std::string> current_socket_path(std::string_view signature);

// Where the control socket was found. It also says how the compositor writes
// its replies: the older and newer releases differ.
enum class SocketLocation {
    // "/tmp/hypr/<signature>/.socket.sock"
    Classic,
    // "$XDG_RUNTIME_DIR/hypr/<signature>/.socket.sock"
    Current,
};

struct LocatedReply {
    std::string text;
    SocketLocation location = SocketLocation::Classic;
};

// One request to the compositor of `signature` at whichever place answers,
// within `deadline` for both attempts. The /tmp place is connected first;
// only when that connect finds no such file (ENOENT, or ENOTDIR on the way)
// is the newer place tried. Any other failure there is final, and when both
// fail the error is the /tmp place's. At either place the peer must run as
// this process's user (see compositor_connect). XDG_RUNTIME_DIR is read at
// every call. Writes nothing.
Result<LocatedReply, CompositorError> located_exchange(std::string_view signature,
                                                       const CompositorRequest& request,
                                                       const Deadline& deadline,
                                                       const ExchangeOptions& options = {});

}  // namespace tessaly::compositor
