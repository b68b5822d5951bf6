#pragma once
// A row's texts in Pango markup, for hosts that show rows with use_pango: a
// window's title is anyone's text, so every character markup gives a meaning
// to is escaped, and the characters the typed text matched are set in
// <b>...</b>. Whatever the title holds, the markup is well formed: a byte
// that is not UTF-8 and U+0000 (which would end the text for a host reading
// it as a C string) become U+FFFD, and control characters are written as
// character references.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "boundary/records.hpp"

namespace tessaly::search {

// The markup of the text `parts` make together, the characters at `marked`
// (positions in code points, rising) in bold; made with one allocation of
// exactly its length.
boundary::AbiString row_markup(std::initializer_list<std::string_view> parts,
                               std::span<const std::size_t> marked = {});

}  // namespace tessaly::search
