#pragma once
// UTF-8 to code points and back, for texts already checked (core/utf8.hpp) or
// guaranteed valid by their callers. The decoders still never read past the
// text, so a broken sequence costs a wrong character, never a stray read.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly {

// Decodes `text` into `out`, which must have room for text.size() code points
// (a text never has more code points than bytes). Returns the number written.
std::size_t decode_utf8(std::string_view text, char32_t* out) noexcept;

// In a narrowed text: every character above ASCII that is not kept, and the
// byte that stands for the first kept one.
inline constexpr unsigned char NARROW_OTHER = 0x80;
inline constexpr unsigned char NARROW_KEPT = 0x81;
// How many characters a narrowed text can keep apart.
inline constexpr std::size_t NARROW_KEPT_MOST = 0x100 - NARROW_KEPT;

// Decodes `text` as decode_utf8 does but writes one byte per code point: the
// code point itself when it is ASCII, NARROW_KEPT + k for kept[k], and
// NARROW_OTHER for every other one. `kept` holds at most NARROW_KEPT_MOST
// distinct code points above ASCII.
std::size_t decode_narrow(std::string_view text, unsigned char* out,
                          std::u32string_view kept = {}) noexcept;

// True when every byte is below 0x80, so byte and code-point indices agree.
bool is_ascii(std::string_view text) noexcept;

// Length of the sequence that `lead` starts; only meaningful on valid text.
std::size_t utf8_sequence_length(unsigned char lead) noexcept;

// Appends the encoding of a Unicode scalar value (the caller has checked it).
void append_utf8(std::string& out, char32_t scalar);

}  // namespace tessaly
