#pragma once
// Replies whose strings hold bytes that are not UTF-8, mended. Every release
// copies an X11 window's title into the reply byte for byte, and a title in
// ISO-8859-1 ("caf\xe9") is then not UTF-8; today's replies keep such a window
// listed, its title mended the way browsers mend text. A string may also
// escape half of a surrogate pair ("\ud800"), which no UTF-8 text can hold:
// it is mended to U+FFFD too.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/exchange/error.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

struct MendedReply {
    // The reply with every maximal invalid subpart inside a string replaced
    // by U+FFFD, and every escape of a lone surrogate by the escape of
    // U+FFFD, and room for `tail_room` more bytes behind it.
    std::string text;
    // Whether anything was mended.
    bool changed = false;

    // Where `offset` of the mended text stands in the reply as received.
    std::size_t received_offset(std::size_t offset) const noexcept;

    // Where the text grew: the end of each U+FFFD in the mended text and the
    // end of what it replaced in the reply, in order.
    struct Shift {
        std::size_t mended_end;
        std::size_t received_end;
    };
    std::vector<Shift> shifts;
};

// Mends `reply`, or fails with the offset of the first byte that is not UTF-8
// outside every string (a syntax error: no JSON token holds one). Strings are
// told by their quotes and backslash escapes; nothing else of the JSON is
// checked here.
Result<MendedReply, std::size_t> mend_strings(std::string_view reply, std::size_t tail_room);

// `error`, a JsonParse about the mended text, placed in `received` instead.
CompositorError placed_in_received(const CompositorError& error, const MendedReply& mended,
                                   std::string_view received);

}  // namespace tessaly::compositor
