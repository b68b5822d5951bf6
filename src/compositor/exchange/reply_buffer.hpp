#pragma once
// Where a reply is received. Kept from one reply to the next by whoever reads
// them, it is already as large as the next reply is likely to be, so the
// socket writes into pages that are there: nothing is grown, copied or
// cleared on the way. Its memory is mapped for it alone and goes back to the
// system when it is released or shrunk.

#include <cstddef>
#include <string_view>

#include "core/mapped_bytes.hpp"

namespace tessaly::compositor {

struct ReplyBuffer {
    MappedBytes bytes;
    // How many of them are the reply last received.
    std::size_t size = 0;

    std::string_view text() const noexcept { return {bytes.data(), size}; }

    // Keeps room for a reply like the last, with `tail_room` behind it, and
    // gives back the rest when it is much more than that, as after one large
    // reply among small ones.
    void fit_last(std::size_t tail_room) noexcept;
};

}  // namespace tessaly::compositor
