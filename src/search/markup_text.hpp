#pragma once
// The text of a row written in Pango markup (a row with use_pango): its tags
// left out and its entities and character references read back, so the
// picker shows and the selection finds the text the markup stands for,
// never the markup itself. Markup that is not well formed is read as far as it goes; a '<'
// without its '>' and an '&' that starts no reference are text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::search {

// At most about `most_bytes` of the text; a longer one is cut there, with
// more than a drawing of that size can show left in (so it is drawn cut).
// When `bold` is given, it receives the positions, in code points of the text,
// of the characters inside <b>...</b>: the plugin's matched characters.
std::string markup_text(std::string_view markup, std::size_t most_bytes = std::string::npos,
                        std::vector<std::size_t>* bold = nullptr);

}  // namespace tessaly::pick
