#pragma once
// UTF-8 into code points for the scorer. Callers guarantee valid UTF-8; the
// decoder still never reads past the text, so a broken sequence costs a wrong
// character, never a stray read.

#include <cstddef>
#include <string_view>

namespace tessaly::fuzzy {

// Decodes `text` into `out`, which must have room for text.size() code points
// (a text never has more code points than bytes). Returns the number written.
std::size_t decode_utf8(std::string_view text, char32_t* out) noexcept;

// True when every byte is below 0x80, so byte and code-point indices agree.
bool is_ascii(std::string_view text) noexcept;

}  // namespace tessaly::fuzzy
