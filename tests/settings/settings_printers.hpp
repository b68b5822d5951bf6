/*
 * Writes a Config or its RowSettings to a stream as one braced line, the Config printer handing
 * its rows to the other, so that a failed comparison shows the field values.
 */
#pragma once
// Readable failure messages for the settings records, found by GoogleTest
// through their namespace.

#include <ostream>

#include "settings/config.hpp"

namespace tessaly::settings {

// Enum values appear as their numbers, and the desktop entries only as present or not.
inline void PrintTo(const RowSettings& r, std::ostream* os) {
    *os << "{order " << static_cast<int>(r.order) << ", best_match_first " << r.best_match_first
        << ", focused_window " << static_cast<int>(r.focused_window) << ", special_workspaces "
        << static_cast<int>(r.special_workspaces) << ", show_workspace " << r.show_workspace
        << ", words_any_order " << r.words_any_order << ", windows " << static_cast<int>(r.windows)
        << ", highlight " << r.highlight << ", icons " << static_cast<int>(r.icons)
        << (r.desktop_icons ? " (entries read)" : "") << "}";
}

inline void PrintTo(const Config& c, std::ostream* os) {
    *os << "{prefix \"" << c.prefix << "\", rows ";
    PrintTo(c.rows, os);
    *os << "}";
}

}  // namespace tessaly::settings
