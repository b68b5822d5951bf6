#include "paste.hpp"

#include <algorithm>

#include "character_length.hpp"
#include "core/utf8.hpp"

namespace tessaly::pick {
namespace {

bool is_control(std::string_view character) {
    const auto c = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        return c < 0x20 || c == 0x7f;
    }
    // U+0080 to U+009F: C1 controls, which terminals may act on.
    return c == 0xc2 && static_cast<unsigned char>(character[1]) < 0xa0;
}

}  // namespace

std::optional<std::string> Paste::feed(std::string_view bytes) {
    // The marker may be cut between two reads: the held tail and the new
    // bytes are searched together, and only the few bytes that could still
    // begin the marker are held back.
    std::string window = std::move(tail_);
    tail_.clear();
    window.append(bytes);
    const std::size_t end = window.find(PASTE_END);
    if (end != std::string::npos) {
        keep(std::string_view(window).substr(0, end));
        return window.substr(end + PASTE_END.size());
    }
    const std::size_t held = std::min(window.size(), PASTE_END.size() - 1);
    keep(std::string_view(window).substr(0, window.size() - held));
    tail_ = window.substr(window.size() - held);
    return std::nullopt;
}

void Paste::keep(std::string_view bytes) {
    const std::size_t room = MAX_PASTE_BYTES - std::min(MAX_PASTE_BYTES, raw_.size());
    raw_.append(bytes.substr(0, std::min(room, bytes.size())));
}

std::string Paste::text() const {
    std::string out;
    out.reserve(raw_.size());
    const std::string_view in = raw_;
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += in[i++];
            continue;
        }
        const std::size_t length = character_length(static_cast<unsigned char>(in[i]));
        const std::string_view character = in.substr(i, length);
        if (length == 0 || character.size() < length || !is_valid_utf8(character)) {
            ++i;  // a broken byte: left out
            continue;
        }
        i += length;
        if (character == "\r") {
            out += '\n';
            if (i < in.size() && in[i] == '\n') {
                ++i;
            }
        } else if (character == "\n" || character == "\t" || !is_control(character)) {
            out += character;
        }
    }
    return out;
}

}  // namespace tessaly::pick
