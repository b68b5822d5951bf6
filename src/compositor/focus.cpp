#include "compositor/focus.hpp"

#include "compositor/socket.hpp"

namespace tessaly::compositor {

std::string selector_text(const WindowSelector& selector) {
    return std::visit(
        [](const WindowSelector::ProcessId& p) { return "pid:" + std::to_string(p.value); },
        selector.form);
}

std::string focus_command_text(const WindowSelector& selector) {
    return "dispatch focuswindow " + selector_text(selector);
}

Result<Unit, CompositorError> focus_window(WindowSelector selector) {
    // The path comes first: without a signature nothing else is built.
    auto path = compositor_socket_path();
    if (!path) {
        return Err{std::move(path.error())};
    }
    auto reply =
        compositor_exchange(std::move(path.value()),
                            CompositorRequest{focus_command_text(selector), RequestFlag::Json});
    if (!reply) {
        return Err{std::move(reply.error())};
    }
    if (reply.value() != "ok") {
        CompositorError e;
        e.kind = CompositorErrorKind::DispatchRejected;
        e.detail = std::move(reply.value());
        return Err{std::move(e)};
    }
    return Unit{};
}

}  // namespace tessaly::compositor
