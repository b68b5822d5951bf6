#include "display_text.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <cwchar>

#include "terminal_text.hpp"

namespace tessaly::pick {
namespace {

constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";  // U+FFFD
constexpr std::string_view ELLIPSIS = "\xe2\x80\xa6";     // U+2026
constexpr std::string_view BOLD = "\x1b[1m";
constexpr std::string_view NOT_BOLD = "\x1b[22m";

bool reads_utf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool is_c0_control(wchar_t c) {
    return c < 0x20 || c == 0x7f;
}

// Glyphs one after another, with the marks after each visible one kept to
// MAX_MARKS and the reading bounded.
class Walk {
  public:
    Walk(std::string_view text, std::size_t from, std::size_t limit)
        : text_(text), at_(from), limit_(limit) {}

    // The next glyph to draw, or false at the end of the text or of the
    // reading (then more() tells which).
    bool next(Glyph& out) {
        while (at_ < text_.size()) {
            if (read_ >= limit_) {
                return false;
            }
            ++read_;
            const Glyph g = glyph_at(text_, at_);
            at_ += g.length;
            character_ = characters_++;
            if (g.width > 0) {
                marks_ = 0;
            } else if (++marks_ > MAX_MARKS) {
                continue;
            }
            out = g;
            return true;
        }
        return false;
    }
    bool more() const { return at_ < text_.size(); }
    // The place, in code points, of the glyph next() gave last.
    std::size_t character() const { return character_; }

  private:
    std::string_view text_;
    std::size_t at_;
    std::size_t limit_;
    std::size_t read_ = 0;
    std::size_t characters_ = 0;
    std::size_t character_ = 0;
    int marks_ = 0;
};

}  // namespace

void use_utf8_characters() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && reads_utf8()) {
        return;
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

Glyph glyph_at(std::string_view text, std::size_t at) {
    // Most of what is drawn is printable ASCII, one column each; the C
    // library's decoding is for the rest.
    if (const auto c = static_cast<unsigned char>(text[at]); c >= 0x20 && c < 0x7f) {
        return {text.substr(at, 1), 1, 1};
    }
    std::mbstate_t state{};
    wchar_t c = 0;
    const std::size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
    if (n == 0 || n > text.size() - at) {
        return {REPLACEMENT, 1, 1};  // a NUL, a broken byte or a cut sequence
    }
    // C1 controls pass the C library's width check in some locales, yet many
    // terminals act on them; the bidirectional controls take no room, yet
    // reorder what follows ("\u202egnp.exe" drawn as "exe.png"). They are
    // drawn as tessaly-host writes them, so the title can still be told.
    if (const std::string_view escape = host::hidden_control_escape(static_cast<char32_t>(c));
        !escape.empty()) {
        return {escape, static_cast<int>(escape.size()), n};
    }
    const int width = is_c0_control(c) ? -1 : ::wcwidth(c);
    if (width < 0) {
        return {REPLACEMENT, 1, n};
    }
    return {text.substr(at, n), width, n};
}

int width_of(std::string_view text, int at_most) {
    Walk walk(text, 0, glyphs_to_read(at_most));
    int width = 0;
    for (Glyph g; width <= at_most && walk.next(g);) {
        width += g.width;
    }
    return walk.more() && width <= at_most ? at_most + 1 : width;
}

std::string fit(std::string_view text, int columns, bool pad, std::span<const std::size_t> bold) {
    std::string out;
    if (columns <= 0) {
        return out;
    }
    Walk walk(text, 0, glyphs_to_read(columns));
    int used = 0;
    // Where the text is cut when it does not fit: one column is kept for the
    // ellipsis, which is never bold.
    std::size_t cut = 0;
    int cut_used = 0;
    bool cut_bold = false;
    bool cut_short = false;
    bool in_bold = false;
    for (Glyph g; walk.next(g);) {
        if (used + g.width > columns) {
            cut_short = true;
            break;
        }
        while (!bold.empty() && bold.front() < walk.character()) {
            bold = bold.subspan(1);
        }
        const bool marked = !bold.empty() && bold.front() == walk.character();
        if (marked != in_bold) {
            out += marked ? BOLD : NOT_BOLD;
            in_bold = marked;
        }
        out += g.bytes;
        used += g.width;
        if (used <= columns - 1) {
            cut = out.size();
            cut_used = used;
            cut_bold = in_bold;
        }
    }
    if (cut_short || walk.more()) {
        out.resize(cut);
        in_bold = cut_bold;
    }
    if (in_bold) {
        out += NOT_BOLD;
    }
    if (cut_short || walk.more()) {
        out += ELLIPSIS;
        used = cut_used + 1;
    }
    if (pad) {
        out.append(static_cast<std::size_t>(columns - used), ' ');
    }
    return out;
}

std::pair<std::string, int> draw_from(std::string_view text, std::size_t from, int columns) {
    std::string out;
    int used = 0;
    Walk walk(text, from, glyphs_to_read(columns));
    for (Glyph g; walk.next(g) && used + g.width <= columns;) {
        out += g.bytes;
        used += g.width;
    }
    return {out, used};
}

}  // namespace tessaly::pick
