#include "search/markup_text.hpp"

#include <cstdint>
#include <optional>

#include "core/utf8_codec.hpp"

namespace tessaly::search {
namespace {

constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";  // U+FFFD
// The longest reference read: "&#x10FFFF;" and "&quot;" fit.
constexpr std::size_t LONGEST_REFERENCE = 10;

// A reference to nothing a text can hold (NUL, half a surrogate pair, past
// U+10FFFF) is U+FFFD.
void append_character(std::string& out, std::uint32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out += REPLACEMENT;
    } else {
        append_utf8(out, static_cast<char32_t>(c));
    }
}

// "#123" or "#x1F": the character it names.
std::optional<std::uint32_t> character_reference(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (value > 0x10FFFF) {
            return 0x110000;  // out of range: read as U+FFFD
        }
    }
    return value;
}

// The reference that starts at `markup[at]` ('&'), appended; its length, or
// 0 when it is none.
std::size_t read_reference(std::string_view markup, std::size_t at, std::string& out) {
    const std::size_t end = markup.find(';', at + 1);
    if (end == std::string_view::npos || end - at > LONGEST_REFERENCE) {
        return 0;
    }
    const std::string_view name = markup.substr(at + 1, end - at - 1);
    static constexpr std::pair<std::string_view, char> NAMED[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : NAMED) {
        if (name == entity) {
            out += c;
            return end - at + 1;
        }
    }
    if (const auto c = character_reference(name)) {
        append_character(out, *c);
        return end - at + 1;
    }
    return 0;
}

}  // namespace

std::string markup_text(std::string_view markup, std::size_t most_bytes,
                        std::vector<std::size_t>* bold) {
    std::string out;
    std::size_t at = 0;
    int bold_depth = 0;
    std::size_t characters = 0;
    // Each character appended is counted by its first byte, and noted when
    // it is inside a <b> element.
    auto count = [&](std::size_t from) {
        for (std::size_t i = from; i < out.size(); ++i) {
            if ((static_cast<unsigned char>(out[i]) & 0xc0) != 0x80) {
                if (bold != nullptr && bold_depth > 0) {
                    bold->push_back(characters);
                }
                ++characters;
            }
        }
    };
    while (at < markup.size() && out.size() < most_bytes) {
        const char c = markup[at];
        const std::size_t before = out.size();
        if (c == '<') {
            if (const std::size_t end = markup.find('>', at); end != std::string_view::npos) {
                const std::string_view tag = markup.substr(at + 1, end - at - 1);
                if (tag == "b") {
                    ++bold_depth;
                } else if (tag == "/b" && bold_depth > 0) {
                    --bold_depth;
                }
                at = end + 1;
                continue;
            }
        } else if (c == '&') {
            if (const std::size_t used = read_reference(markup, at, out); used > 0) {
                at += used;
                count(before);
                continue;
            }
        }
        out += c;
        ++at;
        count(before);
    }
    return out;
}

}  // namespace tessaly::pick
