#include "search/row_markup.hpp"

#include <cstring>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "boundary/vectors.hpp"
#include "core/utf8.hpp"

namespace tessaly::search {

namespace {

constexpr std::string_view OPEN_BOLD = "<b>";
constexpr std::string_view CLOSE_BOLD = "</b>";
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// What one character is written as: itself, an entity, a character
// reference or U+FFFD. `reference` has room for "&#x1F;".
std::string_view written_as(std::string_view character, bool valid, char (&reference)[8]) {
    if (!valid) {
        return REPLACEMENT;
    }
    const auto c = static_cast<unsigned char>(character[0]);
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        case '\0':
            return REPLACEMENT;
        case '\t':
        case '\n':
            return character;
        default:
            break;
    }
    // The other C0 controls, DEL and the C1 controls, which markup's own
    // escaping also writes as references rather than as they are; and a
    // carriage return, which a markup reader would read as a line feed.
    unsigned code = c;
    if (character.size() == 2 && c == 0xC2) {
        code = static_cast<unsigned char>(character[1]);
    } else if (character.size() != 1) {
        return character;
    }
    if (code >= 0x20 && code != 0x7F && (code < 0x80 || code > 0x9F)) {
        return character;
    }
    constexpr char HEX[] = "0123456789ABCDEF";
    std::size_t k = 0;
    reference[k++] = '&';
    reference[k++] = '#';
    reference[k++] = 'x';
    if (code >= 0x10) {
        reference[k++] = HEX[code >> 4];
    }
    reference[k++] = HEX[code & 0xF];
    reference[k++] = ';';
    return std::string_view(reference, k);
}

// Walks the parts character by character, handing each written piece to
// `put`: once to count the bytes, once to write them.
template <class Put>
void write_markup(std::initializer_list<std::string_view> parts,
                  std::span<const std::size_t> marked, Put&& put) {
    std::size_t index = 0;  // the character's position, in code points
    std::size_t next = 0;   // the next of `marked` to reach
    bool bold = false;
    char reference[8];
    for (std::string_view part : parts) {
        while (!part.empty()) {
            const Utf8Step step = utf8_step(part);
            const bool mark = next < marked.size() && marked[next] == index;
            if (mark) {
                ++next;
            }
            if (mark != bold) {
                put(mark ? OPEN_BOLD : CLOSE_BOLD);
                bold = mark;
            }
            put(written_as(part.substr(0, step.length), step.valid, reference));
            part.remove_prefix(step.length);
            ++index;
        }
    }
    if (bold) {
        put(CLOSE_BOLD);
    }
}

}  // namespace

boundary::AbiString row_markup(std::initializer_list<std::string_view> parts,
                               std::span<const std::size_t> marked) {
    std::size_t length = 0;
    write_markup(parts, marked, [&](std::string_view piece) { length += piece.size(); });
    boundary::Owned<boundary::AbiString> text(boundary::empty_string());
    boundary::AbiVec<uint8_t>& bytes = text.get().inner;
    boundary::grow_capacity_to(bytes, length, boundary::GrowMode::exact);
    write_markup(parts, marked, [&](std::string_view piece) {
        std::memcpy(bytes.buffer + bytes.length, piece.data(), piece.size());
        bytes.length += piece.size();
    });
    return text.release();
}

}  // namespace tessaly::search
