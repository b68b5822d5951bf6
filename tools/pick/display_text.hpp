#pragma once
// Text as the terminal shows it: UTF-8 split into characters of known width,
// with anything that would steer the terminal drawn as a visible mark instead.
// Window titles are chosen by whatever runs in the window, so none of their
// bytes may reach the terminal as a control sequence.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::pick {

// Makes the C library read and measure UTF-8, whatever the user's locale.
void use_utf8_characters();

struct Glyph {
    std::string_view bytes;  // what to draw: a slice of the text, or U+FFFD
    int width = 0;           // columns it takes: 0, 1 or 2
    std::size_t offset = 0;  // where its bytes start in the text
};

// The characters of `text` as they are drawn. A control character, a broken
// byte or a character the C library gives no width is drawn as U+FFFD.
std::vector<Glyph> glyphs_of(std::string_view text);

int width_of(std::string_view text);

// `text` cut to at most `columns` columns (a cut text ends in "…") and padded
// with blanks to exactly `columns` when `pad` is set.
std::string fit(std::string_view text, int columns, bool pad = false);

}  // namespace tessaly::pick
