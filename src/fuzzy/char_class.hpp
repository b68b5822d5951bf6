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

// The class of every ASCII code point, so classification is one lookup.
constexpr std::array<CharType::Value, 128> make_ascii_classes() {
    std::array<CharType::Value, 128> table{};
    for (char32_t c = 0; c < 128; ++c) {
        CharType::Value v = CharType::Plain;
        if (c == 0) {
            v = CharType::Nul;
        } else if (c == U' ' || c == U'(' || c == U')' || c == U'/' || c == U'[' || c == U'\\' ||
                   c == U']' || c == U'{' || c == U'|' || c == U'}') {
            v = CharType::Boundary;
        } else if ((c >= 0x21 && c <= 0x27) || (c >= 0x2A && c <= 0x2E) ||
                   (c >= 0x3A && c <= 0x40) || (c >= 0x5E && c <= 0x60) || c == 0x7E) {
            v = CharType::Punct;
        } else if (c >= U'0' && c <= U'9') {
            v = CharType::Digit;
        } else if (c >= U'A' && c <= U'Z') {
            v = CharType::Upper;
        }
        table[c] = v;
    }
    return table;
}

inline constexpr std::array<CharType::Value, 128> ASCII_CLASSES = make_ascii_classes();

}  // namespace detail

// Everything above ASCII is Plain, whatever its Unicode properties.
constexpr CharType CharType::of(char32_t c) {
    return c < 128 ? detail::ASCII_CLASSES[c] : Plain;
}

enum class WordRole : std::uint8_t { WordStart, AfterPunct, CamelHump, Inner };

// The role from the two characters' classes, for callers that classify each
// character once.
constexpr WordRole role_of(CharType previous, CharType current) {
    switch (previous) {
        case CharType::Nul:
        case CharType::Boundary:
            return WordRole::WordStart;
        case CharType::Punct:
            return WordRole::AfterPunct;
        case CharType::Plain:
        case CharType::Digit:
            return current == CharType::Upper ? WordRole::CamelHump : WordRole::Inner;
        case CharType::Upper:
            break;
    }
    return WordRole::Inner;
}

constexpr WordRole word_role(char32_t previous, char32_t c) {
    return role_of(CharType::of(previous), CharType::of(c));
}

enum class CaseRule : std::uint8_t { Sensitive, Insensitive, Smart };

constexpr char32_t fold_ascii(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
}

constexpr bool chars_match(char32_t a, char32_t b, bool case_sensitive) {
    return case_sensitive ? a == b : fold_ascii(a) == fold_ascii(b);
}

// One pattern character prepared for chars_match against many candidates:
// under case folding a letter matches c exactly when c | 0x20 is its lower-case
// form (only bit 5 changes, so no other code point can reach an ASCII letter).
struct FoldedChar {
    char32_t want;
    char32_t fold;

    static constexpr FoldedChar of(char32_t c, bool case_sensitive) {
        // c | 0x20 is a lower-case letter exactly when c is a letter in
        // either case, and then it is fold_ascii(c).
        const char32_t lower = c | 0x20;
        if (!case_sensitive && lower >= U'a' && lower <= U'z') {
            return FoldedChar{lower, 0x20};
        }
        return FoldedChar{c, 0};
    }
    constexpr bool matches(char32_t c) const { return (c | fold) == want; }
};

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
