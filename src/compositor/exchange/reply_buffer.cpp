#include "compositor/exchange/reply_buffer.hpp"

#include "compositor/exchange/socket.hpp"

namespace tessaly::compositor {

void ReplyBuffer::fit_last(std::size_t tail_room) noexcept {
    // A little more than the last reply: the next one is often a few windows
    // longer, and the receive that finds the end of the stream needs room too.
    const std::size_t room = size + size / 8 + tail_room + RECEIVE_BYTES;
    if (bytes.capacity() > 2 * room) {
        bytes.shrink_to(room);
    }
}

}  // namespace tessaly::compositor
