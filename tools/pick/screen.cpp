#include "screen.hpp"

#include <algorithm>

#include "display_text.hpp"
#include "fuzzy/alignment.hpp"
#include "search/markup_text.hpp"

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
// A plain row's matched characters are worked out again at every drawing;
// past this length (no title people read) the row is drawn without them, so
// a drawing never costs a search.
constexpr std::size_t MOST_ALIGNED_BYTES = 4096;

constexpr std::string_view HIGHLIGHT = "\x1b[7m";
constexpr std::string_view ICON_COLOUR = "\x1b[36m";
constexpr std::string_view WORDS_COLOUR = "\x1b[33m";
constexpr std::string_view PLAIN = "\x1b[m";
constexpr std::string_view ERASE_LINE_END = "\x1b[K";

std::string csi(int n, char final) {
    return "\x1b[" + std::to_string(n) + final;
}

// The count is the highlighted row's place among the rows and their number.
std::string status_text(const View& view) {
    std::string status;
    if (view.searching) {
        status += SEARCHING;
    }
    if (view.answered) {
        if (!status.empty()) {
            status += ' ';
        }
        const std::size_t count = view.rows.size();
        status += std::to_string(count == 0 ? 0 : view.current + 1) + "/" + std::to_string(count);
    }
    return status;
}

bool continues_character(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// The prompt line and the column the cursor belongs in. Only the part of the
// text around the cursor is read, so a long paste costs no more to draw than
// a word.
std::pair<std::string, int> prompt_line(const View& view, int usable) {
    std::string status = status_text(view);
    int status_width = width_of(status);
    if (usable - PROMPT_WIDTH - status_width - 1 < MIN_TEXT_ROOM) {
        status.clear();
        status_width = 0;
    }
    const int room = std::max(1, usable - PROMPT_WIDTH - (status_width > 0 ? status_width + 1 : 0));

    // Back from the cursor as far as the room allows, one column kept for the cursor.
    const std::string_view text = view.text;
    std::size_t first = std::min(view.cursor, text.size());
    int before = 0;
    for (std::size_t read = 0; first > 0 && read < glyphs_to_read(room); ++read) {
        std::size_t previous = first - 1;
        while (previous > 0 && continues_character(text[previous])) {
            --previous;
        }
        const Glyph g = glyph_at(text, previous);
        if (before + g.width + 1 > room) {
            break;
        }
        before += g.width;
        first = previous;
    }
    auto [shown, used] = draw_from(text, first, room);
    std::string line(PROMPT);
    line += shown;
    if (status_width > 0) {
        line.append(static_cast<std::size_t>(usable - PROMPT_WIDTH - used - status_width), ' ');
        line += status;
    }
    if (usable <= PROMPT_WIDTH) {
        return {fit(line, usable), usable};  // a terminal too narrow even for the prompt
    }
    return {line, PROMPT_WIDTH + before};
}

std::string row_line(const host::RowView& row, std::string_view searched, bool highlighted,
                     int icon_columns, int usable) {
    const int after_mark = std::max(0, usable - MARK_WIDTH);
    const int icon_room = std::min(icon_columns, after_mark);
    const int gap = icon_columns > 0 ? std::min(2, after_mark - icon_room) : 0;
    const int description_room = after_mark - icon_room - gap;
    const std::string_view given = row.description ? *row.description : row.title;
    // Markup is drawn as the text it stands for, read only as far as the
    // room reaches (every glyph is at most four bytes), its <b> runs bold:
    // the plugin's own matched characters, under every setting. A plain row
    // gets the same characters from the scorer's alignment of the text it
    // was searched for.
    std::vector<std::size_t> bold;
    const std::string text =
        row.use_pango ? search::markup_text(given, 4 * glyphs_to_read(description_room) + 16, &bold)
                      : std::string();
    const std::string_view description = row.use_pango ? std::string_view(text) : given;
    if (!row.use_pango && !searched.empty() && given.size() <= MOST_ALIGNED_BYTES) {
        bold = fuzzy::matched_positions(given, searched).value_or(std::vector<std::size_t>{});
    }

    std::string line;
    if (highlighted) {
        line += HIGHLIGHT;
        line += MARK.substr(0, static_cast<std::size_t>(std::min(MARK_WIDTH, usable)));
        line += fit(row.icon.value_or(""), icon_room, true);
        line.append(static_cast<std::size_t>(gap), ' ');
        line += fit(description, description_room, true, bold);
        line += PLAIN;
        return line;
    }
    line += NO_MARK.substr(0, static_cast<std::size_t>(std::min(MARK_WIDTH, usable)));
    line += ICON_COLOUR;
    line += fit(row.icon.value_or(""), icon_room, true);
    line += PLAIN;
    line.append(static_cast<std::size_t>(gap), ' ');
    line += fit(description, description_room, false, bold);
    return line;
}

}  // namespace

int icon_width(std::span<const host::RowView> rows) {
    int width = 0;
    for (const host::RowView& row : rows) {
        if (width == MAX_ICON_WIDTH) {
            break;
        }
        // No character is wider than its bytes, so most icons need no measuring.
        if (row.icon && row.icon->size() > static_cast<std::size_t>(width)) {
            width = std::max(width, std::min(MAX_ICON_WIDTH, width_of(*row.icon, MAX_ICON_WIDTH)));
        }
    }
    return width;
}

int row_lines(const View& view, Area area) {
    return std::max(0, area.height - (view.words.empty() ? 0 : 1));
}

std::string draw(const View& view, Area area) {
    // The last column stays empty: writing there leaves some terminals waiting
    // to wrap, and the next movement would then land a line too low.
    const int usable = std::max(1, area.columns - 1);
    const std::span<const host::RowView> rows = view.rows;
    const int icon_columns = view.icon_columns >= 0 ? view.icon_columns : icon_width(rows);

    auto [prompt, cursor_column] = prompt_line(view, usable);
    std::string out = "\x1b[?25l\r";
    out += prompt;
    out += ERASE_LINE_END;
    const int words_lines = area.height - row_lines(view, area);
    if (words_lines > 0) {
        out += "\x1b[B\r";
        out += WORDS_COLOUR;
        out += fit(view.words, usable);
        out += PLAIN;
        out += ERASE_LINE_END;
    }
    for (int line = 0; line < area.height - words_lines; ++line) {
        out += "\x1b[B\r";
        const std::size_t index = view.top + static_cast<std::size_t>(line);
        if (index < rows.size()) {
            out +=
                row_line(rows[index], view.searched, index == view.current, icon_columns, usable);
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
