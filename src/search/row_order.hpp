#pragma once
// Which windows have rows and in what order the rows go, under the row
// settings. Plain rules over a small record per window, so that they are
// stated once and can be checked without a compositor.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "settings/config.hpp"

namespace tessaly::search {

// The compositor's "focusHistoryID": 0 is the window focused now, 1 the one
// focused before it, and so on; -1 (or none sent) is not in the history.
using FocusHistory = std::optional<std::int64_t>;

inline constexpr std::string_view SPECIAL_WORKSPACE = "special:";

// Whether a window may have a row at all: false for the focused window under
// focused_window Hidden, and for a window on a special workspace (its name
// begins "special:") under special_workspaces Hidden.
bool is_listed(const settings::RowSettings& rows, FocusHistory focus,
               std::string_view workspace_name) noexcept;

// What a row's place depends on besides its window's place in the list.
struct RowPlace {
    FocusHistory focus;
    std::int64_t score = 0;
};

// Whether the settings can put rows in any order but the compositor's, for
// a typed text that is empty or not. When not, a search need not note places.
bool reorders(const settings::RowSettings& rows, bool typed) noexcept;

// The rows' order: indices into `places`, which are in the compositor's
// order. Under order Recent, the windows in the focus history come first by
// their place in it, then the rest in the compositor's order. Under
// best_match_first, with something typed, the higher score goes first, equal
// scores in that order. Under focused_window Last the focused window goes
// after every other row, whatever its score.
std::vector<std::uint32_t> row_order(std::span<const RowPlace> places,
                                     const settings::RowSettings& rows, bool typed);

}  // namespace tessaly::search
