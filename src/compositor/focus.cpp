/*
 * Focuses a window by sending a text command and judging the reply. focus_window looks up the
 * signature, sends the classic form through dispatch, may send the Lua form once, and lets
 * acknowledged turn the final reply into success or an error. Transport failures return at once,
 * whichever attempt they come from.
 */
#include "compositor/focus.hpp"

#include "compositor/failure_report.hpp"
#include "compositor/located_exchange.hpp"

namespace tessaly::compositor {

namespace {

// Visitor with one overload per selector form; a form added to the variant without one here fails
// to compile.
struct SelectorText {
    std::string operator()(const WindowSelector::ProcessId& p) const {
        return "pid:" + std::to_string(p.value);
    }
    std::string operator()(const WindowSelector::Address& a) const {
        return "address:" + a.value;
    }
};

// Only digits and hex addresses go into Lua text: nothing in them can end the
// string literal they stand in.
bool fits_lua_text(const WindowSelector& selector) noexcept {
    // A process id always fits, because std::to_string of an unsigned number yields digits only.
    const auto* address = std::get_if<WindowSelector::Address>(&selector.form);
    return address == nullptr || is_hex_address(address->value);
}

Result<std::string, CompositorError> dispatch(std::string_view signature, std::string text,
                                              const Deadline& deadline) {
    const ExchangeOptions options(reply_bounds().acknowledgement);
    auto reply = located_exchange(signature, CompositorRequest{std::move(text), RequestFlag::Json},
                                  deadline, options);
    if (!reply) {
        return Err{std::move(reply.error())};
    }
    return std::move(reply.value().text);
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
    // The length range is the prefix plus 1 to 16 digits, so "0x" alone is refused, as is a
    // seventeenth digit.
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
        // Reported before the error is moved into the result below.
        report_failure(signature.error(), RequestKind::Other, FailureReport::Written);
        return Err{std::move(signature.error())};
    }
    auto reply = dispatch(signature.value(), focus_command_text(selector), deadline);
    if (!reply) {
        return Err{std::move(reply.error())};
    }
    // The retry needs a refusal containing the Lua note and a selector that fits the literal;
    // otherwise the first reply stands, and a refusal ends as DispatchRejected. With process id
    // 1234 the second text is dispatch hl.dsp.focus({ window = "pid:1234" }).
    if (reply.value() != "ok" &&
        reply.value().find(LUA_DISPATCH_NOTE) != std::string::npos && fits_lua_text(selector)) {
        reply = dispatch(signature.value(), lua_focus_command_text(selector), deadline);
        if (!reply) {
            return Err{std::move(reply.error())};
        }
    }
    return acknowledged(std::move(reply.value()));
}

}  // namespace tessaly::compositor
