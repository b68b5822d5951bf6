#pragma once
// The plugin's settings record, read from "tessaly.ron" at start-up.

#include <cstdint>
#include <string>

namespace tessaly::settings {

enum class Order : std::uint8_t {
    Compositor,  // the order in which the compositor lists its windows
    Recent,      // most recently focused first
};

// What becomes of the window that has the focus now.
enum class FocusedWindow : std::uint8_t {
    Listed,  // a row where the order puts it
    Last,    // a row after every other row
    Hidden,  // no row
};

enum class SpecialWorkspaces : std::uint8_t {
    Listed,  // their windows have rows like any other
    Hidden,  // their windows have no rows
};

// How the search chooses, orders and titles its rows. Every field is
// optional in the file, and the defaults are the plain switcher: each window
// that matches the whole typed text, in the compositor's order, titled
// "Hyprland". Small and trivially copied, so a search takes its own copy.
struct RowSettings {
    Order order = Order::Compositor;
    bool best_match_first = false;
    FocusedWindow focused_window = FocusedWindow::Listed;
    SpecialWorkspaces special_workspaces = SpecialWorkspaces::Listed;
    bool show_workspace = false;
    bool words_any_order = false;

    bool operator==(const RowSettings&) const = default;
};

struct Config {
    std::string prefix;  // default: empty
    RowSettings rows;

    bool operator==(const Config&) const = default;
};

}  // namespace tessaly::settings
