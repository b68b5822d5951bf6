#pragma once
// A row's title: "Hyprland" on every row, or, under show_workspace, the
// window's workspace: "Workspace 3" for a numbered one (its name is its
// number), "Scratchpad term" for the special workspace "special:term", and
// the name itself for a named one ("games"). A workspace without a name
// keeps "Hyprland".

#include <string_view>

#include "settings/config.hpp"

namespace tessaly::search {

inline constexpr std::string_view ROW_TITLE = "Hyprland";

// The title as two pieces to be joined, views into the constants and the
// name: nothing is formatted until the row is made.
struct TitlePieces {
    std::string_view lead;
    std::string_view name;

    bool operator==(const TitlePieces&) const = default;
};

TitlePieces row_title(const settings::RowSettings& rows, std::string_view workspace_name) noexcept;

}  // namespace tessaly::search
