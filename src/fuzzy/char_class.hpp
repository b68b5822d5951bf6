#pragma once
// Character logic under the scorer: the six classes, a character's role inside
// a word, and when two characters count as equal. Only ASCII has classes and
// only A-Z / a-z have case; every other code point is an ordinary character
// that equals only itself.

#include <array>
#include <cstdint>
#include <string_view>

namespace tessaly::fuzzy {

class CharType {
  public:
    enum Value : std::uint8_t { Nul, Upper, Plain, Digit, Boundary, Punct };

    constexpr CharType(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr CharType of(char32_t c);

  private:
    Value value_;
};

namespace detail {

// Settles Nul, Boundary and Punct for U+0000..U+007E; Plain here means "decide
// by the digit and A-Z range tests".
constexpr std::array<CharType::Value, 127> make_ascii_classes() {
    std::array<CharType::Value, 127> table{};
    for (char32_t c = 0; c < 127; ++c) {
        CharType::Value v = CharType::Plain;
        if (c == 0) {
            v = CharType::Nul;
        } else if (c == U' ' || c == U'(' || c == U')' || c == U'/' || c == U'[' || c == U'\\' ||
                   c == U']' || c == U'{' || c == U'|' || c == U'}') {
            v = CharType::Boundary;
        } else if ((c >= 0x21 && c <= 0x27) || (c >= 0x2A && c <= 0x2E) ||
                   (c >= 0x3A && c <= 0x40) || (c >= 0x5E && c <= 0x60) || c == 0x7E) {
            v = CharType::Punct;
        }
        table[c] = v;
    }
    return table;
}

inline constexpr std::array<CharType::Value, 127> ASCII_CLASSES = make_ascii_classes();

}  // namespace detail

constexpr CharType CharType::of(char32_t c) {
    if (c < 127) {
        const Value v = detail::ASCII_CLASSES[c];
        if (v != Plain) {
            return v;
        }
    }
    if (c >= U'0' && c <= U'9') {
        return Digit;
    }
    if (c >= U'A' && c <= U'Z') {
        return Upper;
    }
    return Plain;
}

enum class WordRole : std::uint8_t { WordStart, AfterPunct, CamelHump, Inner };

constexpr WordRole word_role(char32_t previous, char32_t c) {
    switch (CharType::of(previous)) {
        case CharType::Nul:
        case CharType::Boundary:
            return WordRole::WordStart;
        case CharType::Punct:
            return WordRole::AfterPunct;
        case CharType::Plain:
        case CharType::Digit:
            return CharType::of(c) == CharType::Upper ? WordRole::CamelHump : WordRole::Inner;
        case CharType::Upper:
            break;
    }
    return WordRole::Inner;
}

enum class CaseRule : std::uint8_t { Sensitive, Insensitive, Smart };

constexpr char32_t fold_ascii(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
}

constexpr bool chars_match(char32_t a, char32_t b, bool case_sensitive) {
    return case_sensitive ? a == b : fold_ascii(a) == fold_ascii(b);
}

// Smart case looks at the raw UTF-8: the bytes A-Z never occur inside a
// multi-byte sequence, so a byte scan finds exactly the ASCII capitals.
constexpr bool resolve_case(CaseRule rule, std::string_view pattern) {
    switch (rule) {
        case CaseRule::Sensitive:
            return true;
        case CaseRule::Insensitive:
            return false;
        case CaseRule::Smart:
            break;
    }
    for (const char byte : pattern) {
        if (byte >= 'A' && byte <= 'Z') {
            return true;
        }
    }
    return false;
}

}  // namespace tessaly::fuzzy
