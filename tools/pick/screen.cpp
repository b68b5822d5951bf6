#include "screen.hpp"

#include <algorithm>

#include "display_text.hpp"

namespace tessaly::pick {
namespace {

constexpr std::string_view PROMPT = "> ";
constexpr int PROMPT_WIDTH = 2;
constexpr std::string_view MARK = "> ";  // before the highlighted row
constexpr std::string_view NO_MARK = "  ";
constexpr int MARK_WIDTH = 2;
constexpr std::string_view SEARCHING = "\xe2\x80\xa6";  // "…"
// Icon names are short; a long one should not push the descriptions away.
constexpr int MAX_ICON_WIDTH = 16;
// The text keeps at least this much room before the count gives way.
constexpr int MIN_TEXT_ROOM = 8;

constexpr std::string_view HIGHLIGHT = "\x1b[7m";
constexpr std::string_view ICON_COLOUR = "\x1b[36m";
constexpr std::string_view PLAIN = "\x1b[m";
constexpr std::string_view ERASE_LINE_END = "\x1b[K";

std::string csi(int n, char final) {
    return "\x1b[" + std::to_string(n) + final;
}

std::string status_text(const View& view) {
    std::string status;
    if (view.searching) {
        status += SEARCHING;
    }
    if (view.answered) {
        if (!status.empty()) {
            status += ' ';
        }
        status += std::to_string(view.rows->size());
    }
    return status;
}

// The prompt line and the column the cursor belongs in.
std::pair<std::string, int> prompt_line(const View& view, int usable) {
    std::string status = status_text(view);
    int status_width = width_of(status);
    if (usable - PROMPT_WIDTH - status_width - 1 < MIN_TEXT_ROOM) {
        status.clear();
        status_width = 0;
    }
    const int room = std::max(1, usable - PROMPT_WIDTH - (status_width > 0 ? status_width + 1 : 0));

    // Show the part of the text around the cursor when all of it does not fit.
    const std::vector<Glyph> glyphs = glyphs_of(view.text);
    std::size_t at = 0;
    while (at < glyphs.size() && glyphs[at].offset < view.cursor) {
        ++at;
    }
    int before = 0;
    for (std::size_t i = 0; i < at; ++i) {
        before += glyphs[i].width;
    }
    std::size_t first = 0;
    while (first < at && before + 1 > room) {
        before -= glyphs[first].width;
        ++first;
    }
    std::string line(PROMPT);
    int used = 0;
    for (std::size_t i = first; i < glyphs.size() && used + glyphs[i].width <= room; ++i) {
        line += glyphs[i].bytes;
        used += glyphs[i].width;
    }
    if (status_width > 0) {
        line.append(static_cast<std::size_t>(usable - PROMPT_WIDTH - used - status_width), ' ');
        line += status;
    }
    if (usable <= PROMPT_WIDTH) {
        return {fit(line, usable), usable};  // a terminal too narrow even for the prompt
    }
    return {line, PROMPT_WIDTH + before};
}

int icon_width(const std::vector<host::Row>& rows) {
    int width = 0;
    for (const host::Row& row : rows) {
        if (row.icon) {
            width = std::max(width, std::min(MAX_ICON_WIDTH, width_of(*row.icon)));
        }
    }
    return width;
}

std::string row_line(const host::Row& row, bool highlighted, int icon_columns, int usable) {
    const int after_mark = std::max(0, usable - MARK_WIDTH);
    const int icon_room = std::min(icon_columns, after_mark);
    const int gap = icon_columns > 0 ? std::min(2, after_mark - icon_room) : 0;
    const int description_room = after_mark - icon_room - gap;
    const std::string_view description = row.description ? *row.description : row.title;

    std::string line;
    if (highlighted) {
        line += HIGHLIGHT;
        line += MARK.substr(0, static_cast<std::size_t>(std::min(MARK_WIDTH, usable)));
        line += fit(row.icon.value_or(""), icon_room, true);
        line.append(static_cast<std::size_t>(gap), ' ');
        line += fit(description, description_room, true);
        line += PLAIN;
        return line;
    }
    line += NO_MARK.substr(0, static_cast<std::size_t>(std::min(MARK_WIDTH, usable)));
    line += ICON_COLOUR;
    line += fit(row.icon.value_or(""), icon_room, true);
    line += PLAIN;
    line.append(static_cast<std::size_t>(gap), ' ');
    line += fit(description, description_room);
    return line;
}

}  // namespace

std::string draw(const View& view, Area area) {
    // The last column stays empty: writing there leaves some terminals waiting
    // to wrap, and the next movement would then land a line too low.
    const int usable = std::max(1, area.columns - 1);
    const std::vector<host::Row>& rows = *view.rows;
    const int icon_columns = icon_width(rows);

    auto [prompt, cursor_column] = prompt_line(view, usable);
    std::string out = "\x1b[?25l\r";
    out += prompt;
    out += ERASE_LINE_END;
    for (int line = 0; line < area.height; ++line) {
        out += "\x1b[B\r";
        const std::size_t index = view.top + static_cast<std::size_t>(line);
        if (index < rows.size()) {
            out += row_line(rows[index], index == view.current, icon_columns, usable);
        }
        out += ERASE_LINE_END;
    }
    if (area.height > 0) {
        out += csi(area.height, 'A');
    }
    out += '\r';
    if (cursor_column > 0) {
        out += csi(cursor_column, 'C');
    }
    out += "\x1b[?25h";
    return out;
}

std::string reserve(int height) {
    if (height <= 0) {
        return "\r";
    }
    return std::string(static_cast<std::size_t>(height), '\n') + csi(height, 'A') + "\r";
}

std::size_t scroll(std::size_t top, std::size_t current, std::size_t count, int height) {
    const std::size_t shown = static_cast<std::size_t>(std::max(1, height));
    if (current < top) {
        top = current;
    } else if (current >= top + shown) {
        top = current + 1 - shown;
    }
    const std::size_t lowest = count > shown ? count - shown : 0;
    return std::min(top, lowest);
}

}  // namespace tessaly::pick
