#include "display_text.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <cwchar>

namespace tessaly::pick {
namespace {

constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";  // U+FFFD
constexpr std::string_view ELLIPSIS = "\xe2\x80\xa6";     // U+2026

bool reads_utf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// C1 controls pass the C library's width check in some locales, yet many
// terminals act on them.
bool steers_terminal(wchar_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

}  // namespace

void use_utf8_characters() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && reads_utf8()) {
        return;
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::vector<Glyph> glyphs_of(std::string_view text) {
    std::vector<Glyph> out;
    out.reserve(text.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (n == 0 || n > text.size() - i) {
            // A NUL, a broken byte or a cut sequence: one mark per byte.
            out.push_back({REPLACEMENT, 1, i});
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        const int width = steers_terminal(c) ? -1 : ::wcwidth(c);
        if (width < 0) {
            out.push_back({REPLACEMENT, 1, i});
        } else {
            out.push_back({text.substr(i, n), width, i});
        }
        i += n;
    }
    return out;
}

int width_of(std::string_view text) {
    int width = 0;
    for (const Glyph& g : glyphs_of(text)) {
        width += g.width;
    }
    return width;
}

std::string fit(std::string_view text, int columns, bool pad) {
    std::string out;
    if (columns <= 0) {
        return out;
    }
    const std::vector<Glyph> glyphs = glyphs_of(text);
    int total = 0;
    for (const Glyph& g : glyphs) {
        total += g.width;
    }
    const int room = total <= columns ? columns : columns - 1;  // leave a column for the ellipsis
    int used = 0;
    for (const Glyph& g : glyphs) {
        if (used + g.width > room) {
            break;
        }
        out += g.bytes;
        used += g.width;
    }
    if (total > columns) {
        out += ELLIPSIS;
        ++used;
    }
    if (pad) {
        out.append(static_cast<std::size_t>(columns - used), ' ');
    }
    return out;
}

}  // namespace tessaly::pick
