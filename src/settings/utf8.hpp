#pragma once
// UTF-8 helpers of the settings lexer; the text has already been checked
// strictly by core/utf8.hpp.

#include <cstddef>
#include <string>

namespace tessaly::settings {

// Length of the sequence that `lead` starts; only meaningful on valid text.
std::size_t utf8_sequence_length(unsigned char lead) noexcept;

// Appends the encoding of a Unicode scalar value (the caller has checked it).
void append_utf8(std::string& out, char32_t scalar);

}  // namespace tessaly::settings
