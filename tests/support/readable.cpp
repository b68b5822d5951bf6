/*
 * Turns arbitrary text into something printable in test output. Names are mapped byte by byte,
 * while quoted text is built in one left-to-right scan that escapes single bytes or copies whole
 * UTF-8 sequences; code points are first encoded to UTF-8 and then take the same scan.
 */
#include "readable.hpp"

#include <cctype>
#include <cstdio>

#include "core/utf8.hpp"
#include "core/utf8_codec.hpp"

namespace tessaly::test {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `rest`, or 0.
std::size_t sequence_length(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest.front());
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The lead byte only suggests a length: 0xE2 0x82 alone suggests 3, has 2 bytes, and gives 0.
    if (length == 0 || length > rest.size() || !is_valid_utf8(rest.substr(0, length))) {
        return 0;
    }
    return length;
}

}  // namespace

std::string test_name(std::string_view text) {
    std::string name;
    for (const char c : text) {
        // Different texts can share a name: "a-b" and "a b" both become "a_b".
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name.empty() ? std::string("empty") : name;
}

std::string shown(std::string_view bytes, std::size_t limit) {
    // The cut counts bytes and may split a sequence, whose leftover bytes then come out as \x
    // escapes.
    const std::string_view head = bytes.substr(0, limit);
    std::string out = "\"";
    for (std::size_t i = 0; i < head.size();) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = c >= 0x80 ? sequence_length(head.substr(i)) : 0) {
            out.append(head.substr(i, length));
            // Steps over the whole sequence, so the increment at the loop's end must be skipped.
            i += length;
            continue;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
        ++i;
    }
    out += '"';
    if (bytes.size() > limit) {
        out += "... (" + std::to_string(bytes.size()) + " bytes in all)";
    }
    return out;
}

std::string shown(std::u32string_view text, std::size_t limit) {
    std::string bytes;
    for (const char32_t c : text) {
        append_utf8(bytes, c);
    }
    return shown(bytes, limit);
}

}  // namespace tessaly::test
