#pragma once
// Window lists as the compositor prints them, built from the three fields the
// search reads. Every other key the reader requires is filled with a fixed
// value, so each window object is complete and the list parses. And the
// simulator set up to serve them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compositor-sim/simulator.hpp"

namespace tessaly::search::testing_windows {

struct Window {
    std::string class_;
    std::string title;
    std::int32_t pid = 0;
    // Empty: "0x5500" followed by the window's index in its list.
    std::string address = {};
    // The workspace's name; its id is the name when that is a number, else -1.
    std::string workspace = "1";
    // "focusHistoryID", left out when none.
    std::optional<std::int64_t> focus_history_id = std::nullopt;
    std::int64_t monitor = 0;
};

// `text` as a JSON string; UTF-8 passes through unchanged.
inline std::string json_text(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A workspace object as the compositor writes it: numbered ones by their
// number, named and special ones with an id below zero.
inline std::string workspace_json(const std::string& name) {
    const bool numbered =
        !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    return "{\"id\": " + (numbered ? name : std::string("-1")) + ", \"name\": " + json_text(name) +
           "}";
}

inline std::string clients_json(const std::vector<Window>& windows) {
    std::string out = "[";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        const std::string address =
            json_text(w.address.empty() ? "0x5500" + std::to_string(i) : w.address);
        out += i == 0 ? "\n" : ",\n";
        out += "{\"address\": " + address +
               ", \"mapped\": true, \"hidden\": false, \"at\": [0, 0], \"size\": [800, 600]"
               ", \"workspace\": " +
               workspace_json(w.workspace) +
               ", \"floating\": false"
               ", \"monitor\": " +
               std::to_string(w.monitor) + ", \"class\": " + json_text(w.class_) +
               ", \"title\": " + json_text(w.title) + ", \"initialClass\": " + json_text(w.class_) +
               ", \"initialTitle\": " + json_text(w.title) + ", \"pid\": " + std::to_string(w.pid) +
               ", \"xwayland\": false, \"pinned\": false, \"fullscreen\": false"
               ", \"fullscreenMode\": 0, \"grouped\": [], \"swallowing\": \"0x0\"" +
               (w.focus_history_id ? ", \"focusHistoryID\": " + std::to_string(*w.focus_history_id)
                                   : std::string()) +
               "}";
    }
    return out + "\n]";
}

// Simulator behaviours, spelled out field by field.
inline sim::Behaviour listing(std::string clients) {
    sim::Behaviour b;
    b.clients_json = std::move(clients);
    return b;
}
inline sim::Behaviour answering(std::string raw_reply) {
    sim::Behaviour b;
    b.raw_reply = std::move(raw_reply);
    return b;
}
inline sim::Behaviour faulty(std::string clients, sim::Fault fault) {
    sim::Behaviour b = listing(std::move(clients));
    b.fault = fault;
    return b;
}

// Starts `simulator` with `behaviour` and points the plugin at it. Use under
// ASSERT_NO_FATAL_FAILURE.
inline void serve(sim::Simulator& simulator, sim::Behaviour behaviour) {
    simulator.set_behaviour(std::move(behaviour));
    auto started = simulator.start();
    ASSERT_TRUE(started) << started.error();
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", simulator.signature().c_str(), 1);
}

}  // namespace tessaly::search::testing_windows
