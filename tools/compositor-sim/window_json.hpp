#pragma once
// One window object written as a compositor release writes it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compositor-sim/simulator.hpp"

namespace tessaly::sim::detail {

struct WindowFacts {
    std::uint64_t address = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int workspace_id = 0;
    std::string workspace_name;
    bool floating = false;
    int monitor = 0;
    std::string_view class_;
    std::string_view title;
    std::string_view initial_title;
    std::int32_t pid = 0;
    bool xwayland = false;
    // 0 none, 1 maximized, 2 fullscreen, 3 both.
    int fullscreen = 0;
    std::vector<std::uint64_t> grouped;
    // 0: swallows nothing.
    std::uint64_t swallowing = 0;
    std::size_t focus_history_id = 0;
    // Written as today's releases write a named workspace: "address", "type"
    // and "name", no "id".
    bool workspace_without_id = false;
    // Only what a switcher reads (address, class, title, pid, workspace,
    // focusHistoryID) and "mapped": every other key left out.
    bool sparse = false;
};

// Appends the object, from "{" to "}", in `schema`'s key order and layout.
void append_window(std::string& out, const WindowFacts& w, Schema schema);

}  // namespace tessaly::sim::detail
