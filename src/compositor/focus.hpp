#pragma once
// Asking the compositor to focus one window.

#include <cstdint>
#include <string>
#include <variant>

#include "compositor/error.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// How a focus command names its window. The compositor knows more forms
// (address, class pattern, title); the plugin only ever names a process.
struct WindowSelector {
    struct ProcessId {
        std::uint32_t value = 0;
    };
    std::variant<ProcessId> form;

    static WindowSelector process_id(std::uint32_t pid) { return WindowSelector{ProcessId{pid}}; }
};

// The selector as the compositor reads it, e.g. "pid:1234".
std::string selector_text(const WindowSelector& selector);

// "dispatch focuswindow " followed by the selector's text; sent with RequestFlag::Json.
std::string focus_command_text(const WindowSelector& selector);

// Sends the focus command on a fresh connection. Success only when the reply
// is exactly "ok"; any other reply is DispatchRejected carrying it. Writes
// nothing itself (a missing signature writes its own line).
Result<Unit, CompositorError> focus_window(WindowSelector selector);

}  // namespace tessaly::compositor
