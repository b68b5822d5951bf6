#include "compositor/utf8_mend.hpp"

#include <algorithm>

#include "compositor/read_failure.hpp"
#include "core/utf8.hpp"

namespace tessaly::compositor {

namespace {

constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";

}  // namespace

std::size_t MendedReply::received_offset(std::size_t offset) const noexcept {
    const auto after = std::upper_bound(
        shifts.begin(), shifts.end(), offset,
        [](std::size_t at, const Shift& shift) { return at < shift.mended_end; });
    if (after == shifts.begin()) {
        return offset;
    }
    const Shift& last = *(after - 1);
    return offset - last.mended_end + last.received_end;
}

Result<MendedReply, std::size_t> mend_string_utf8(std::string_view reply, std::size_t tail_room) {
    MendedReply mended;
    // Most invalid bytes are single Latin-1 letters, each of which grows by two.
    mended.text.reserve(reply.size() + reply.size() / 16 + tail_room);
    bool in_string = false;
    std::size_t i = 0;
    while (i < reply.size()) {
        const char c = reply[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            mended.text += c;
            ++i;
            if (!in_string) {
                in_string = c == '"';
            } else if (c == '"') {
                in_string = false;
            } else if (c == '\\' && i < reply.size() &&
                       static_cast<unsigned char>(reply[i]) < 0x80) {
                // The escaped byte cannot end the string. One above ASCII
                // is mended like any other; the reader refuses the escape.
                mended.text += reply[i++];
            }
            continue;
        }
        const Utf8Step step = utf8_step(reply.substr(i));
        if (step.valid) {
            mended.text.append(reply.substr(i, step.length));
        } else if (!in_string) {
            return Err{i};
        } else {
            mended.text += REPLACEMENT;
            mended.shifts.push_back({mended.text.size(), i + step.length});
        }
        i += step.length;
    }
    return mended;
}

CompositorError placed_in_received(const CompositorError& error, const MendedReply& mended,
                                   std::string_view received) {
    // The detail ends in the place it was worked out for; the message before it stays.
    const std::size_t place = error.detail.rfind(" at line ");
    std::string message =
        place == std::string::npos ? error.detail : error.detail.substr(0, place);
    return json_parse_error(received, mended.received_offset(error.offset), std::move(message));
}

}  // namespace tessaly::compositor
