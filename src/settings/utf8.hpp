#pragma once
// Strict UTF-8 as the settings file must hold it: no overlong forms, no
// surrogate code points, nothing above U+10FFFF, no truncated sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::settings {

bool is_valid_utf8(std::string_view text) noexcept;

// Length of the sequence that `lead` starts; only meaningful on valid text.
std::size_t utf8_sequence_length(unsigned char lead) noexcept;

// Appends the encoding of a Unicode scalar value (the caller has checked it).
void append_utf8(std::string& out, char32_t scalar);

}  // namespace tessaly::settings
