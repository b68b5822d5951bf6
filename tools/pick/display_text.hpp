#pragma once
// Text as the terminal shows it: UTF-8 split into characters of known width,
// with anything that would steer the terminal drawn as a visible mark instead.
// Window titles are chosen by whatever runs in the window, so none of their
// bytes may reach the terminal as a control sequence, and no run of
// characters that take no room may make a line cost more than its columns:
// each visible character keeps at most a few of the marks that follow it,
// and a text is read only as far as its drawn part reaches.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tessaly::pick {

// Makes the C library read and measure UTF-8, whatever the user's locale.
void use_utf8_characters();

struct Glyph {
    std::string_view bytes;  // what to draw: a slice of the text, U+FFFD or an escape
    int width = 0;           // columns it takes: 0, 1 or 2, an escape's length
    std::size_t length = 0;  // bytes of the text it stands for
};

// The character of `text` that starts at byte `at` (< text.size()). A C1,
// bidirectional or line-breaking control is drawn as tessaly-host writes it
// (terminal_text.hpp: "\u{202E}"); another control character, a broken byte
// or a character the C library gives no width as U+FFFD; a broken byte
// stands for itself alone.
Glyph glyph_at(std::string_view text, std::size_t at);

// Characters that take no room (combining marks, joiners) drawn after one
// character; the rest of such a run is left out.
inline constexpr int MAX_MARKS = 3;

// The columns `text` takes, read no further than needed to tell that it
// takes more than `at_most` (then the answer is more than `at_most`).
int width_of(std::string_view text, int at_most = 1 << 20);

// `text` cut to at most `columns` columns (a cut text ends in "…") and padded
// with blanks to exactly `columns` when `pad` is set. A text whose characters
// go on far past what can be drawn counts as cut. The characters at `bold`
// (positions in code points, rising) are drawn bold, SGR 1, and only bold is
// ended after them, SGR 22, so the attributes the line is drawn in stay.
std::string fit(std::string_view text, int columns, bool pad = false,
                std::span<const std::size_t> bold = {});

// The part of `text` drawn in `columns` columns from byte `from` on, uncut
// and unpadded, and the columns it takes.
std::pair<std::string, int> draw_from(std::string_view text, std::size_t from, int columns);

// How many glyphs are read at most to draw `columns` columns: every column's
// character with its marks, and a little more.
constexpr std::size_t glyphs_to_read(int columns) {
    return static_cast<std::size_t>(columns > 0 ? columns : 0) * (1 + MAX_MARKS) + 16;
}

}  // namespace tessaly::pick
