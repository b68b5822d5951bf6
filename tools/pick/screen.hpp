#pragma once
// One drawing of the picker: the prompt line and the rows below it, as the
// bytes that redraw them in place. Between drawings the terminal's cursor
// stays on the prompt line, so every drawing starts and ends there and moves
// only within the lines reserved below it; nothing outside them is touched.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host.hpp"

namespace tessaly::pick {

struct View {
    std::string_view text;                  // what is typed
    std::size_t cursor = 0;                 // a byte offset into text
    std::span<const host::RowView> rows;
    std::size_t current = 0;                // the highlighted row
    std::size_t top = 0;                    // the first row shown
    bool searching = false;                 // show that a search is still running
    bool answered = false;                  // a search has answered: show the count
    std::string_view words;                 // the plugin's latest message, shown under
                                            // the prompt line; empty: no such line
    int icon_columns = -1;                  // the icon column's width; negative: icon_width(rows)
    std::string_view searched;              // the typed text the rows answer: their
                                            // matched characters are drawn bold
};

struct Area {
    int height = 0;    // lines below the prompt line
    int columns = 80;  // the terminal's width
};

std::string draw(const View& view, Area area);

// The lines left for rows below the prompt line (and the plugin's words, when shown).
int row_lines(const View& view, Area area);

// The icon column's width for these rows: the widest icon name, up to a bound.
int icon_width(std::span<const host::RowView> rows);

// Makes room for `height` lines below the cursor's line, scrolling the
// terminal when it must, and returns to the start of the cursor's line.
std::string reserve(int height);

// Erases the prompt line and everything below it, and leaves the cursor at
// the start of the prompt line with the terminal's attributes reset.
inline constexpr std::string_view ERASE = "\r\x1b[m\x1b[J\x1b[?25h";

// The first row to show after the highlight moved to `current`: the old `top`
// unless `current` left the `height` rows shown from it, and never so low that
// fewer rows than there are to show remain on screen.
std::size_t scroll(std::size_t top, std::size_t current, std::size_t count, int height);

}  // namespace tessaly::pick
