/*
 * Text is walked once from the left: utf8_sequence_at decodes the character at the current index,
 * and escape_for_terminal copies its bytes or writes an ASCII escape, then steps over what was
 * decoded. A byte that fails to decode is escaped alone, so the loop still advances and the next
 * byte gets its own try as a lead.
 */
#include "terminal_text.hpp"

namespace tessaly::host {
namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// Keeps leading zeros and drops bits above the requested digits: 0x7 with two digits gives 07.
void append_hex(std::string& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += HEX[(value >> shift) & 15];
    }
}

}  // namespace

bool is_hidden_control(char32_t c) noexcept {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t& c) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    // Continuation bytes, and 0xC0 and 0xC1, which could only start overlong forms, get length 0.
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (len == 0 || lead > 0xF4 || at + len > text.size()) {
        return 0;
    }
    // The mask keeps the lead's payload bits: for E2 80 A6 it is 0x0F, leaving 2, and the loop
    // builds 0x80, then 0x2026.
    char32_t value = lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF.
    if ((len == 3 && value < 0x800) || (len == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    c = value;
    return len;
}

std::string escape_for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        const std::size_t len = utf8_sequence_at(text, i, c);
        if (len == 0) {
            out += "\\x";
            append_hex(out, static_cast<unsigned char>(text[i]), 2);
            ++i;
            continue;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            append_hex(out, static_cast<unsigned>(c), 2);
        } else if (is_hidden_control(c)) {
            out += "\\u{";
            // Four digits are enough, as the highest character is_hidden_control accepts is
            // U+2069.
            append_hex(out, static_cast<unsigned>(c), 4);
            out += '}';
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace tessaly::host
