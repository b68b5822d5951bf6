#pragma once
// The plugin's settings record, read from "tessaly.ron" at start-up.

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/icon_names.hpp"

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

// Which windows have rows, by the window that has the focus now.
enum class Windows : std::uint8_t {
    All,        // every window
    Workspace,  // those on its workspace
    Monitor,    // those on its monitor
    Class,      // those of its class
};

// What names a row's icon.
enum class Icons : std::uint8_t {
    Class,    // the window's class, as it stands
    Desktop,  // the Icon= of the desktop entry the class names, else the class
};

// How the search chooses, orders and titles its rows. Every field is
// optional in the file, and the defaults are the plain switcher: each window
// that matches the whole typed text, in the compositor's order, titled
// "Hyprland". Small and cheap to copy, so a search takes its own copy.
struct RowSettings {
    Order order = Order::Compositor;
    bool best_match_first = false;
    FocusedWindow focused_window = FocusedWindow::Listed;
    SpecialWorkspaces special_workspaces = SpecialWorkspaces::Listed;
    bool show_workspace = false;
    bool words_any_order = false;
    Windows windows = Windows::All;
    // Rows in Pango markup, the matched characters in bold.
    bool highlight = false;
    Icons icons = Icons::Class;
    // Under Icons::Desktop, the icon names the desktop entries gave, read once
    // when the settings were; shared, so a search still running keeps the
    // table it started with when newer settings replace it.
    std::shared_ptr<const desktop::IconNames> desktop_icons;

    bool operator==(const RowSettings&) const = default;
};

struct Config {
    std::string prefix;  // default: empty
    RowSettings rows;

    bool operator==(const Config&) const = default;
};

}  // namespace tessaly::settings
