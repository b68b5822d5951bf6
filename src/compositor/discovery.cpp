/*
 * Builds the two candidate socket paths for a compositor instance, connects to one of them and
 * runs a request over that connection. A request enters at located_exchange, which has
 * connect_located try /tmp/hypr and, if nothing exists there, the runtime directory; the open
 * connection then moves on into the exchange, and the place it came from is attached to the reply.
 * The caller's one deadline and cancel signal run through these steps. No state is kept between
 * calls.
 */
#include "compositor/discovery.hpp"

#include <cerrno>
#include <cstdlib>

#include "core/fatal.hpp"
#include "core/utf8.hpp"

namespace tessaly::compositor {

namespace {

// Adds no slash after the directory, so callers pass one that ends in "/": "/tmp/hypr/", "abc" and
// ".socket.sock" give "/tmp/hypr/abc/.socket.sock".
std::string instance_file(std::string_view directory, std::string_view signature,
                          std::string_view file_name) {
    std::string path(directory);
    path += signature;
    path += '/';
    path += file_name;
    return path;
}

Result<std::string, CompositorError> classic_path(std::string_view file_name) {
    auto signature = instance_signature();
    if (!signature) {
        return signature;
    }
    return instance_file("/tmp/hypr/", signature.value(), file_name);
}

// Only a place that does not exist sends the request elsewhere: a socket
// that refuses, or one we may not open, is the compositor's own answer.
bool nothing_there(const CompositorError& error) noexcept {
    // ENOTDIR means that some component on the way, such as /tmp/hypr, is not a directory, so no
    // socket can lie below it.
    return error.kind == CompositorErrorKind::SocketIo &&
           (error.os_error == ENOENT || error.os_error == ENOTDIR);
}

struct LocatedConnection {
    Connection connection;
    SocketLocation location;
};

Result<LocatedConnection, CompositorError> connect_located(std::string_view signature,
                                                           const Deadline& deadline,
                                                           const CancelSignal* cancel) {
    auto classic = compositor_connect(instance_file("/tmp/hypr/", signature, ".socket.sock"),
                                        deadline, cancel);
    if (classic) {
        return LocatedConnection{std::move(classic.value()), SocketLocation::Classic};
    }
    if (nothing_there(classic.error())) {
        if (auto path = current_socket_path(signature)) {
            // Gets the same deadline, so time spent on the first attempt is gone from this one.
            auto current = compositor_connect(*path, deadline, cancel);
            if (current) {
                return LocatedConnection{std::move(current.value()), SocketLocation::Current};
            }
        }
    }
    // Also reached when the second connect failed. That error is dropped: with ENOENT under /tmp
    // and a refusal at the newer place, the caller sees ENOENT.
    return Err{std::move(classic.error())};
}

}  // namespace

Result<std::string, CompositorError> instance_signature(FailureReport words) {
    const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (signature == nullptr) {
        if (words == FailureReport::Written) {
            write_stderr("Is hyprland running?\n");
        }
        return Err{CompositorError::socket_io("HYPRLAND_INSTANCE_SIGNATURE is not set")};
    }
    std::string_view sig(signature);
    if (first_invalid_utf8(sig)) {
        if (words == FailureReport::Written) {
            write_stderr("wtf no unicode?\n");
        }
        return Err{CompositorError::socket_io("HYPRLAND_INSTANCE_SIGNATURE is not valid UTF-8")};
    }
    // Copied because the view points into the environment, which a later setenv may change.
    return std::string(sig);
}

Result<std::string, CompositorError> compositor_socket_path() {
    return classic_path(".socket.sock");
}

Result<std::string, CompositorError> compositor_event_socket_path() {
    return classic_path(".socket2.sock");
}

std::optional<std::string> current_socket_path(std::string_view signature) {
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    // A relative directory would name a different place from every working
    // directory the host happens to be in.
    if (runtime_dir == nullptr || runtime_dir[0] != '/') {
        // An empty value ends here too, since its first character is the terminating NUL.
        return std::nullopt;
    }
    std::string directory = runtime_dir;
    directory += "/hypr/";
    return instance_file(directory, signature, ".socket.sock");
}

Result<LocatedReply, CompositorError> located_exchange(std::string_view signature,
                                                       const CompositorRequest& request,
                                                       const Deadline& deadline,
                                                       const ExchangeOptions& options) {
    auto located = connect_located(signature, deadline, options.cancel);
    if (!located) {
        return Err{std::move(located.error())};
    }
    const SocketLocation location = located.value().location;
    auto reply = compositor_exchange_on(std::move(located.value().connection), request, deadline,
                                        options);
    // The place is settled once a connection is open: a failed exchange is returned as it is, and
    // the other place is not tried.
    if (!reply) {
        return Err{std::move(reply.error())};
    }
    return LocatedReply{std::move(reply.value()), location};
}

}  // namespace tessaly::compositor
