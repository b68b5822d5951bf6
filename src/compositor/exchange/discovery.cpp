/*
 * Decides which of two directories a request's socket path points into by looking at the file
 * system, without connecting. locate_socket builds both paths, checks the runtime directory's with
 * stat and falls back to /tmp, recording why the first was passed over. The two public path
 * functions share located_place, which reads the signature and reports a failure to do so, while
 * instance_signature itself just puts the words to print into the error.
 */
#include "compositor/exchange/discovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "compositor/exchange/failure_report.hpp"
#include "core/utf8.hpp"

namespace tessaly::compositor {

namespace {

constexpr std::string_view CONTROL_SOCKET = ".socket.sock";
constexpr std::string_view EVENT_SOCKET = ".socket2.sock";

std::string instance_file(std::string_view hypr_directory, std::string_view signature,
                          std::string_view file_name) {
    std::string path(hypr_directory);
    path += signature;
    path += '/';
    path += file_name;
    return path;
}

Result<SocketPlace, CompositorError> located_place() {
    auto signature = instance_signature();
    if (!signature) {
        report_failure(signature.error(), RequestKind::Other, FailureReport::Written);
        return Err{std::move(signature.error())};
    }
    return locate_socket(signature.value());
}

}  // namespace

Result<std::string, CompositorError> instance_signature() {
    const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (signature == nullptr) {
        auto e = CompositorError::socket_io("HYPRLAND_INSTANCE_SIGNATURE is not set");
        // The words travel inside the error, so the caller chooses whether they are written, as
        // located_place does through report_failure.
        e.signature_words = "Is hyprland running?\n";
        return Err{std::move(e)};
    }
    std::string_view sig(signature);
    if (first_invalid_utf8(sig)) {
        auto e = CompositorError::socket_io("HYPRLAND_INSTANCE_SIGNATURE is not valid UTF-8");
        e.signature_words = "wtf no unicode?\n";
        return Err{std::move(e)};
    }
    return std::string(sig);
}

std::string tmp_instance_file(std::string_view signature, std::string_view file_name) {
    return instance_file("/tmp/hypr/", signature, file_name);
}

std::optional<std::string> runtime_directory() {
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    // A launcher started by a service or with a cleared environment has no
    // XDG_RUNTIME_DIR while its user's compositor serves where the login
    // manager put the runtime directory.
    if (runtime_dir == nullptr || runtime_dir[0] == '\0') {
        // For real user id 1000 this gives "/run/user/1000". The directory is not checked here;
        // locate_socket's stat finds out whether a socket path below it exists.
        return "/run/user/" + std::to_string(::getuid());
    }
    if (runtime_dir[0] != '/') {
        return std::nullopt;
    }
    return std::string(runtime_dir);
}

std::optional<std::string> current_socket_path(std::string_view signature) {
    auto directory = runtime_directory();
    if (!directory) {
        return std::nullopt;
    }
    *directory += "/hypr/";
    return instance_file(*directory, signature, CONTROL_SOCKET);
}

std::string SocketPlace::event_socket_path() const {
    // Swaps the file name at the end of the path, so `path` has to end in CONTROL_SOCKET, as both
    // paths made by locate_socket do: "/tmp/hypr/abc/.socket.sock" becomes
    // "/tmp/hypr/abc/.socket2.sock".
    return path.substr(0, path.size() - CONTROL_SOCKET.size()) + std::string(EVENT_SOCKET);
}

SocketPlace locate_socket(std::string_view signature) {
    SocketPlace place{tmp_instance_file(signature, CONTROL_SOCKET), SocketLocation::Classic, {}};
    auto runtime = current_socket_path(signature);
    if (!runtime) {
        // `passed_over` stays empty here, because no runtime directory was looked at.
        return place;
    }
    struct stat found {};
    // Success means just that something exists at the path; neither its type nor a listener is
    // checked, so a socket file left behind is chosen too.
    if (::stat(runtime->c_str(), &found) == 0) {
        return SocketPlace{std::move(*runtime), SocketLocation::Current, {}};
    }
    // Saved at once, since building the strings below may change errno.
    const int err = errno;
    // Both outcomes still fall back to /tmp and differ in the note alone: a missing file gives "no
    // socket at" and the path, while EACCES, say, gives the path and the error's detail.
    place.passed_over = err == ENOENT || err == ENOTDIR
                            ? "no socket at " + *runtime
                            : *runtime + ": " + CompositorError::from_errno(err).detail;
    return place;
}

Result<std::string, CompositorError> compositor_socket_path() {
    auto place = located_place();
    if (!place) {
        return Err{std::move(place.error())};
    }
    return std::move(place.value().path);
}

Result<std::string, CompositorError> compositor_event_socket_path() {
    auto place = located_place();
    if (!place) {
        return Err{std::move(place.error())};
    }
    // Derived from the control socket's place, so the event socket's own existence is not checked.
    return place.value().event_socket_path();
}

}  // namespace tessaly::compositor
