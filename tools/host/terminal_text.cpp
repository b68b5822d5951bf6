/*
 * Turns untrusted text into plain printable text in one left-to-right pass: each step decodes one
 * UTF-8 sequence, then copies or escapes it. Escapes for the hidden characters above ASCII come
 * from a table built at compile time, so looking one up allocates nothing. The table and its
 * lookup both count through HIDDEN in the same order, which is what makes the indexes agree.
 */
#include "terminal_text.hpp"

#include <array>

namespace tessaly::host {
namespace {

constexpr char HEX[] = "0123456789ABCDEF";

struct Span {
    char32_t first, last;
};

// The characters above U+007F that a terminal acts on or that reorder or
// break a line: C1 controls, the bidirectional controls and the line and
// paragraph separators.
constexpr Span HIDDEN[] = {
    {0x0080, 0x009F}, {0x061C, 0x061C}, {0x200E, 0x200F}, {0x2028, 0x202E}, {0x2066, 0x2069},
};

// Both ends of a span are included, hence the + 1: 32 + 1 + 2 + 7 + 4 = 46 characters.
constexpr std::size_t hidden_count() {
    std::size_t n = 0;
    for (const Span& span : HIDDEN) {
        n += span.last - span.first + 1;
    }
    return n;
}

constexpr std::size_t ESCAPE_LENGTH = 8;  // "\u{HHHH}"
using EscapeText = std::array<char, ESCAPE_LENGTH>;

// Every hidden character's escape, in the order of HIDDEN.
constexpr auto HIDDEN_ESCAPES = [] {
    std::array<EscapeText, hidden_count()> table{};
    std::size_t i = 0;
    for (const Span& span : HIDDEN) {
        for (char32_t c = span.first; c <= span.last; ++c, ++i) {
            // Four digits are enough only while every span stays below U+10000.
            table[i] = {'\\', 'u', '{', HEX[(c >> 12) & 15], HEX[(c >> 8) & 15],
                        HEX[(c >> 4) & 15], HEX[c & 15], '}'};
        }
    }
    return table;
}();

void append_hex(std::string& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += HEX[(value >> shift) & 15];
    }
}

}  // namespace

std::string_view hidden_control_escape(char32_t c) noexcept {
    // Relies on the first span being the lowest; it spares ASCII the search.
    if (c < HIDDEN[0].first) {
        return {};
    }
    std::size_t before = 0;
    for (const Span& span : HIDDEN) {
        if (c >= span.first && c <= span.last) {
            // For U+202E, 35 characters lie in earlier spans and the offset is 6, so entry 41. The
            // length is given because entries have no terminating NUL.
            return {HIDDEN_ESCAPES[before + (c - span.first)].data(), ESCAPE_LENGTH};
        }
        before += span.last - span.first + 1;
    }
    return {};
}

bool is_hidden_control(char32_t c) noexcept {
    return !hidden_control_escape(c).empty();
}

// `at` must be below text.size(), and `c` is written only on success.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t& c) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    // Continuation bytes cannot lead, and 0xC0 and 0xC1 could only begin overlong forms.
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (len == 0 || lead > 0xF4 || at + len > text.size()) {
        return 0;
    }
    // Keeps the lead's payload bits: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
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
            // Only one byte is skipped, so a valid character right after a broken lead survives:
            // E2 28 becomes "\xE2(".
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
        } else if (const std::string_view hidden = hidden_control_escape(c); !hidden.empty()) {
            out += hidden;
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace tessaly::host
