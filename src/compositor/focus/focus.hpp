#pragma once
// Asking the compositor to focus one window.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "compositor/exchange/error.hpp"
#include "compositor/exchange/socket.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// How a focus command names its window. The compositor knows more forms
// (class pattern, title); the plugin names a process, or one window of a
// process that has several by its address.
struct WindowSelector {
    struct ProcessId {
        std::uint32_t value = 0;
    };
    struct Address {
        std::string value;
    };
    std::variant<ProcessId, Address> form;

    static WindowSelector process_id(std::uint32_t pid) { return WindowSelector{ProcessId{pid}}; }
    static WindowSelector address(std::string address) {
        return WindowSelector{Address{std::move(address)}};
    }
};

// "0x" followed by 1 to 16 hex digits (a 64-bit address) and nothing else: the
// only address the plugin puts into a command, so no reply text can reach one
// unchecked.
bool is_hex_address(std::string_view address) noexcept;

// The selector as the compositor reads it, e.g. "pid:1234" or "address:0x55aa".
std::string selector_text(const WindowSelector& selector);

// "dispatch focuswindow " followed by the selector's text; sent with RequestFlag::Json.
std::string focus_command_text(const WindowSelector& selector);

// The same focus for a compositor configured in Lua, which reads what follows
// "dispatch " as a Lua expression:
// "dispatch hl.dsp.focus({ window = \"<selector>\" })".
std::string lua_focus_command_text(const WindowSelector& selector);

// Part of a Lua-configured compositor's answer to a classic dispatch text.
// Only a compositor reached at /tmp, the specified place, where a refusal is
// otherwise final, is asked again in Lua on seeing it.
inline constexpr std::string_view LUA_DISPATCH_NOTE =
    "dispatch in lua is a shorthand for hl.dispatch";

// Sends the focus command on a fresh connection, wherever the compositor's
// socket is found. Success only when the reply is exactly "ok"; any other
// reply is DispatchRejected carrying it. An instance not yet known to read
// Lua gets the classic text; when a today's release refuses it (any reply
// but "ok" from the runtime directory's socket, or at /tmp a reply holding
// LUA_DISPATCH_NOTE), the Lua form of the same focus follows once on a fresh
// connection, and its reply decides the same way. An instance (by its
// signature) that has answered "ok" in Lua gets the Lua form first and only,
// for as long as the plugin is loaded. Every request of the call shares
// `deadline`. Writes nothing itself (a missing signature writes its own line).
Result<Unit, CompositorError> focus_window(WindowSelector selector,
                                           const Deadline& deadline = Deadline());

}  // namespace tessaly::compositor
