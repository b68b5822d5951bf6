#pragma once
// Text from the compositor (a window's title, its class) is anyone's text: a
// title can hold terminal escapes that clear the screen, set the clipboard or
// make the terminal type into the shell, and a newline that forges a row.
// Before such text is printed as a line, every character that a terminal
// acts on rather than shows, or that breaks or reorders the line, is written
// as an escape of plain ASCII:
//
//   \\        a backslash itself, so the escaping can be undone
//   \t \n \r  tab, line feed, carriage return
//   \xHH      any other C0 control, DEL, and each byte that is not part of
//             well-formed UTF-8 (a terminal may read a stray 0x9B as CSI)
//   \u{HHHH}  C1 controls U+0080-U+009F, the line and paragraph separators
//             U+2028 and U+2029, and the bidirectional controls U+061C,
//             U+200E, U+200F, U+202A-U+202E and U+2066-U+2069
//
// Everything else, other UTF-8 characters included, is copied as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::host {

// `text` with the characters above escaped as shown.
std::string escape_for_terminal(std::string_view text);

// True for the characters above U+007F that escape_for_terminal escapes.
bool is_hidden_control(char32_t c) noexcept;

// How escape_for_terminal writes such a character ("\\u{202E}": plain ASCII,
// one column a byte), or empty for any other character. The text lives as
// long as the program, so a drawing may point into it.
std::string_view hidden_control_escape(char32_t c) noexcept;

// The length of the well-formed UTF-8 sequence at `text[at]` (1 to 4), with
// its code point in `c`, or 0 when the bytes there are not one.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t& c) noexcept;

}  // namespace tessaly::host
