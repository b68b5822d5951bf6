#include "compositor/focus/focus.hpp"

#include <atomic>
#include <cstddef>
#include <functional>

#include "compositor/exchange/failure_report.hpp"
#include "compositor/exchange/located_exchange.hpp"

namespace tessaly::compositor {

namespace {

struct SelectorText {
    std::string operator()(const WindowSelector::ProcessId& p) const {
        return "pid:" + std::to_string(p.value);
    }
    std::string operator()(const WindowSelector::Address& a) const { return "address:" + a.value; }
};

// Only digits and hex addresses go into Lua text: nothing in them can end the
// string literal they stand in.
bool fits_lua_text(const WindowSelector& selector) noexcept {
    const auto* address = std::get_if<WindowSelector::Address>(&selector.form);
    return address == nullptr || is_hex_address(address->value);
}

// The instance that last answered the Lua form "ok", by a hash of its
// signature (0: none). A selection's first request then speaks Lua to it,
// which spares every later choice the classic text's refusal. Lock-free, so
// nothing here can be held across a fork or torn down under a selection.
std::atomic<std::size_t> lua_instance{0};

std::size_t instance_key(std::string_view signature) noexcept {
    const std::size_t key = std::hash<std::string_view>{}(signature);
    return key == 0 ? 1 : key;
}

bool speaks_lua(std::string_view signature) noexcept {
    return lua_instance.load(std::memory_order_relaxed) == instance_key(signature);
}

Result<LocatedReply, CompositorError> dispatch(std::string_view signature, std::string text,
                                               const Deadline& deadline) {
    const ExchangeOptions options(reply_bounds().acknowledgement);
    return located_exchange(signature, CompositorRequest{std::move(text), RequestFlag::Json},
                            deadline, options);
}

// Whether a refusal of the classic text is worth the Lua form. Today's
// releases are all that serve the runtime directory, and a Lua-configured
// one may word its refusal any way; at /tmp a refusal is final unless it
// says the compositor reads Lua.
bool may_read_lua(const LocatedReply& refusal) noexcept {
    return refusal.location == SocketLocation::Current ||
           refusal.text.find(LUA_DISPATCH_NOTE) != std::string::npos;
}

Result<Unit, CompositorError> acknowledged(std::string reply) {
    if (reply != "ok") {
        CompositorError e;
        e.kind = CompositorErrorKind::DispatchRejected;
        e.detail = std::move(reply);
        return Err{std::move(e)};
    }
    return Unit{};
}

}  // namespace

bool is_hex_address(std::string_view address) noexcept {
    if (address.size() < 3 || address.size() > 18 || address.substr(0, 2) != "0x") {
        return false;
    }
    for (char c : address.substr(2)) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

std::string selector_text(const WindowSelector& selector) {
    return std::visit(SelectorText{}, selector.form);
}

std::string focus_command_text(const WindowSelector& selector) {
    return "dispatch focuswindow " + selector_text(selector);
}

std::string lua_focus_command_text(const WindowSelector& selector) {
    return "dispatch hl.dsp.focus({ window = \"" + selector_text(selector) + "\" })";
}

Result<Unit, CompositorError> focus_window(WindowSelector selector, const Deadline& deadline) {
    // The signature comes first: without one nothing else is built.
    auto signature = instance_signature();
    if (!signature) {
        report_failure(signature.error(), RequestKind::Other, FailureReport::Written);
        return Err{std::move(signature.error())};
    }
    const bool in_lua = fits_lua_text(selector);
    if (in_lua && speaks_lua(signature.value())) {
        auto reply = dispatch(signature.value(), lua_focus_command_text(selector), deadline);
        if (!reply) {
            return Err{std::move(reply.error())};
        }
        return acknowledged(std::move(reply.value().text));
    }
    auto reply = dispatch(signature.value(), focus_command_text(selector), deadline);
    if (!reply) {
        return Err{std::move(reply.error())};
    }
    if (reply.value().text == "ok" || !in_lua || !may_read_lua(reply.value())) {
        return acknowledged(std::move(reply.value().text));
    }
    reply = dispatch(signature.value(), lua_focus_command_text(selector), deadline);
    if (!reply) {
        return Err{std::move(reply.error())};
    }
    if (reply.value().text == "ok") {
        lua_instance.store(instance_key(signature.value()), std::memory_order_relaxed);
    }
    return acknowledged(std::move(reply.value().text));
}

}  // namespace tessaly::compositor
