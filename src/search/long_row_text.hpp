#pragma once
// A long window's row text, "class: title", copied out of the reply a piece
// at a time. Each piece's pages of the reply go back to the system once it is
// copied, so the reply and the row never both hold a long title whole; the
// list reads the window's title from the row's copy from then on, as the
// windows after it may compare their titles with it.

#include "boundary/records.hpp"
#include "compositor/window_list.hpp"

namespace tessaly::search {

boundary::AbiString take_row_text(compositor::WindowList& windows,
                                  const compositor::WindowView& window);

}  // namespace tessaly::search
