#include "compositor/windows/utf8_mend.hpp"

#include <algorithm>
#include <optional>

#include "compositor/windows/reply_place.hpp"
#include "core/utf8.hpp"

namespace tessaly::compositor {

namespace {

constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";

// The code unit a "\uXXXX" escape at `at` (its backslash) writes, or none.
std::optional<unsigned> escaped_unit(std::string_view reply, std::size_t at) noexcept {
    if (at + 6 > reply.size() || reply[at] != '\\' || reply[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = reply[i];
        unit <<= 4;
        if (c >= '0' && c <= '9') {
            unit |= static_cast<unsigned>(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            unit |= static_cast<unsigned>((c | 0x20) - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return unit;
}

bool is_high(unsigned unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low(unsigned unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::size_t MendedReply::received_offset(std::size_t offset) const noexcept {
    const auto after =
        std::upper_bound(shifts.begin(), shifts.end(), offset,
                         [](std::size_t at, const Shift& shift) { return at < shift.mended_end; });
    if (after == shifts.begin()) {
        return offset;
    }
    const Shift& last = *(after - 1);
    return offset - last.mended_end + last.received_end;
}

Result<MendedReply, std::size_t> mend_strings(std::string_view reply, std::size_t tail_room) {
    MendedReply mended;
    // Most invalid bytes are single Latin-1 letters, each of which grows by two.
    mended.text.reserve(reply.size() + reply.size() / 16 + tail_room);
    // What stands as written is copied a stretch at a time, up to each mend.
    std::size_t copied = 0;
    auto copy_to = [&](std::size_t end) {
        mended.text.append(reply.substr(copied, end - copied));
        copied = end;
    };
    bool in_string = false;
    std::size_t i = 0;
    while (i < reply.size()) {
        const char c = reply[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
            if (!in_string) {
                in_string = c == '"';
            } else if (c == '"') {
                in_string = false;
            } else if (c == '\\' && i < reply.size() &&
                       static_cast<unsigned char>(reply[i]) < 0x80) {
                // The escaped byte cannot end the string. One above ASCII
                // is mended like any other; the reader refuses the escape.
                const auto unit = escaped_unit(reply, i - 1);
                if (unit && (is_high(*unit) || is_low(*unit))) {
                    const auto next = escaped_unit(reply, i + 5);
                    if (is_high(*unit) && next && is_low(*next)) {
                        // A whole pair: both escapes stand as written.
                        i += 11;
                    } else {
                        // The same length, so every place after it stays.
                        copy_to(i);
                        mended.text.append("ufffd");
                        mended.changed = true;
                        i += 5;
                        copied = i;
                    }
                    continue;
                }
                ++i;
            }
            continue;
        }
        const Utf8Step step = utf8_step(reply.substr(i));
        if (!step.valid) {
            if (!in_string) {
                return Err{i};
            }
            copy_to(i);
            mended.text += REPLACEMENT;
            mended.shifts.push_back({mended.text.size(), i + step.length});
            mended.changed = true;
            copied = i + step.length;
        }
        i += step.length;
    }
    copy_to(reply.size());
    return mended;
}

CompositorError placed_in_received(const CompositorError& error, const MendedReply& mended,
                                   std::string_view received) {
    // The detail ends in the place it was worked out for; the message before it stays.
    const std::size_t place = error.detail.rfind(" at line ");
    std::string message = place == std::string::npos ? error.detail : error.detail.substr(0, place);
    return detail::json_parse_error(received, mended.received_offset(error.offset),
                                    std::move(message));
}

}  // namespace tessaly::compositor
