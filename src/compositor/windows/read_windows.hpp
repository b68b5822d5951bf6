#pragma once
// A reply's windows read from simdjson's document, which has already checked
// that the reply is JSON (numbers, strings, nesting: every value, read or
// not). What remains are the window list's own rules, from the one table of
// keys (window_keys.hpp), in the schema's way.

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/windows/reply_place.hpp"
#include "compositor/windows/reply_reader.hpp"
#include "compositor/windows/window_schema.hpp"
#include "compositor/windows/window_view.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor::detail {

// Where the windows go. Their text borrows from the document.
struct WindowsOut {
    Windows& windows;
    // The "grouped" addresses of every window, one window's run after another.
    GroupedAddresses& grouped;
};

struct WindowsRead {
    // Today's way: the windows left out for a needed key that is missing or
    // unusable, and that key's name for the first of them.
    std::size_t left_out = 0;
    std::string_view first_left_out_field;
    // Some window carries a key only today's releases write.
    bool todays_keys = false;
};

// The first broken rule: its words, and the value it is about.
struct Refusal {
    std::string message;
    ReplyPath path;
    // Reading was given up because nobody wants the list any more.
    bool cancelled = false;
};

// Reads the document's windows into `out` (emptied first), in reply order.
// Once `cancel` is raised, reading stops within a window.
Result<WindowsRead, Refusal> read_windows(simdjson::dom::element root, WindowSchema schema,
                                          WindowsOut out, const CancelSignal* cancel);

}  // namespace tessaly::compositor::detail
