#include "window_action.hpp"

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "compositor/exchange/deadline.hpp"
#include "compositor/exchange/discovery.hpp"
#include "compositor/focus/focus.hpp"
#include "compositor/exchange/located_exchange.hpp"
#include "compositor/windows/window_list.hpp"
#include "search/markup_text.hpp"
#include "search/row_id.hpp"
#include "search/window_text.hpp"

namespace tessaly::pick {
namespace {

namespace comp = tessaly::compositor;

// The text the row shows, markup read back: what the window's text is
// compared with.
std::string row_text(const host::Row& row) {
    const std::string& given = row.description ? *row.description : row.title;
    return row.use_pango ? search::markup_text(given) : given;
}

// The dispatcher's selector ("address:0x..." or "pid:N") for the row's
// window, read from a fresh list as the selection reads it: by its address
// when its process has several windows or it has no process of its own,
// by the pid when the process has that one window. A window that is no
// longer listed, or that the row cannot single out, has none: closing "the
// first window of the process" could close another.
Result<std::string, std::string> selector_for(const host::Row& row, const comp::Deadline& deadline) {
    const search::RowKey key = search::row_key(row.id.value_or(0));
    auto windows = comp::fetch_window_list(deadline, comp::FailureReport::Silent);
    if (!windows) {
        return Err{windows.error().debug()};
    }
    const std::string text = row_text(row);
    std::size_t of_process = 0;
    std::uint32_t same_text = 0;
    std::optional<std::string_view> first;
    std::optional<std::string_view> chosen;
    while (const comp::WindowView* window = windows.value().next_view()) {
        if (static_cast<std::uint32_t>(window->pid) != key.pid) {
            continue;
        }
        ++of_process;
        if (!chosen && search::is_window_text(text, window->class_, window->title)) {
            first = first.value_or(window->address);
            if (same_text++ == key.ordinal) {
                chosen = window->address;
            }
        }
    }
    const bool has_process = static_cast<std::int32_t>(key.pid) > 0;
    const std::optional<std::string_view> address = chosen ? chosen : first;
    if (address && comp::is_hex_address(*address) && (!has_process || of_process > 1)) {
        return "address:" + std::string(*address);
    }
    if (has_process && of_process == 1) {
        return "pid:" + std::to_string(key.pid);
    }
    return Err{std::string("it is no longer listed")};
}

// What "j/activeworkspace" names as the user's workspace, as a dispatcher
// reads a workspace: its id, or "name:" and its name for a named one (whose
// id the compositor keeps below 1). Only names that no dispatch text or Lua
// string can misread.
Result<std::string, std::string> active_workspace(std::string_view signature,
                                                  const comp::Deadline& deadline) {
    const comp::ExchangeOptions options(comp::reply_bounds().acknowledgement);
    auto reply = comp::located_exchange(signature, {"activeworkspace", comp::RequestFlag::Json},
                                        deadline, options);
    if (!reply) {
        return Err{reply.error().debug()};
    }
    simdjson::dom::parser parser;
    simdjson::dom::element workspace;
    if (parser.parse(reply.value().text).get(workspace) != simdjson::SUCCESS) {
        return Err{"the active workspace is not JSON: " + reply.value().text.substr(0, 80)};
    }
    std::int64_t id = 0;
    if (workspace["id"].get_int64().get(id) == simdjson::SUCCESS && id > 0) {
        return std::to_string(id);
    }
    std::string_view name;
    if (workspace["name"].get_string().get(name) != simdjson::SUCCESS || name.empty()) {
        return Err{std::string("the active workspace has neither id nor name")};
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == ',' || c == '"' || c == '\\' || c == 0x7f) {
            return Err{std::string("the active workspace's name cannot be written in a dispatch")};
        }
    }
    return "name:" + std::string(name);
}

struct Dispatch {
    std::string classic;
    std::string lua;
};

Dispatch dispatch_for(WindowAction action, const std::string& selector, const std::string& workspace) {
    switch (action) {
        case WindowAction::Close:
            return {"dispatch closewindow " + selector,
                    "dispatch hl.dsp.window.close({ window = \"" + selector + "\" })"};
        case WindowAction::BringHere:
            return {"dispatch movetoworkspace " + workspace + "," + selector,
                    "dispatch hl.dsp.window.move({ workspace = \"" + workspace +
                        "\", window = \"" + selector + "\" })"};
    }
    return {};
}

// The classic text, then, when a compositor that may read Lua refused it,
// the Lua form once: the rule of the plugin's focus.
Result<Unit, std::string> send(std::string_view signature, const Dispatch& dispatch,
                               const comp::Deadline& deadline) {
    const comp::ExchangeOptions options(comp::reply_bounds().acknowledgement);
    auto reply = comp::located_exchange(signature, {dispatch.classic, comp::RequestFlag::Json},
                                        deadline, options);
    if (reply && reply.value().text != "ok" &&
        (reply.value().location == comp::SocketLocation::Current ||
         reply.value().text.find(comp::LUA_DISPATCH_NOTE) != std::string::npos)) {
        reply = comp::located_exchange(signature, {dispatch.lua, comp::RequestFlag::Json},
                                       deadline, options);
    }
    if (!reply) {
        return Err{reply.error().debug()};
    }
    if (reply.value().text != "ok") {
        // The compositor's refusal, on the one status line.
        std::string said = reply.value().text;
        for (char& c : said) {
            c = c == '\n' ? ' ' : c;
        }
        return Err{"the compositor said \"" + said + "\""};
    }
    return Unit{};
}

const char* verb(WindowAction action) {
    return action == WindowAction::Close ? "close" : "bring over";
}

}  // namespace

std::string done_words(WindowAction action, const host::Row& row, const std::string& workspace) {
    if (action == WindowAction::Close) {
        return "closed " + row_text(row);
    }
    return "brought " + row_text(row) + " to workspace " +
           (workspace.starts_with("name:") ? workspace.substr(5) : workspace);
}

Result<std::string, std::string> act_on_window(WindowAction action, const host::Row& row) {
    const std::string failed = std::string("cannot ") + verb(action) + " " + row_text(row) + ": ";
    auto signature = comp::instance_signature();
    if (!signature) {
        return Err{failed + signature.error().debug()};
    }
    // One bound for all of it; the list may spend a fifth, as for a choice.
    const comp::Deadline deadline;
    auto selector = selector_for(row, deadline.within(deadline.bound() / 5));
    if (!selector) {
        return Err{failed + selector.error()};
    }
    std::string workspace;
    if (action == WindowAction::BringHere) {
        auto active = active_workspace(signature.value(), deadline);
        if (!active) {
            return Err{failed + active.error()};
        }
        workspace = std::move(active.value());
    }
    if (auto sent = send(signature.value(), dispatch_for(action, selector.value(), workspace), deadline);
        !sent) {
        return Err{failed + sent.error()};
    }
    return workspace;
}

}  // namespace tessaly::pick
