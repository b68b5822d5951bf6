#pragma once
// Random texts for checking the scorer against its references: window-like
// choices and patterns picked mostly from them, so that many pairs match.

#include <random>
#include <string>
#include <vector>

#include "core/utf8_codec.hpp"
#include "fuzzy/char_class.hpp"

namespace tessaly::fuzzy::reference {

// Window-like texts: both cases, separators, punctuation, digits, and
// characters of two, three and four bytes.
inline std::string random_text(std::mt19937& random, std::size_t length) {
    static const std::vector<std::string> pieces = {
        "a",  "b",      "c",      "f",      "o",          "x", "A",  "B",   "F",
        "O",  " ",      "_",      "-",      ":",          "/", ".",  "1",   "7",
        "\t", "\u00E9", "\u00C9", "\u2014", "\U0001F600", "(", "ab", "foo", "Bar"};
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += pieces[random() % pieces.size()];
    }
    return text;
}

// The pattern, of 1 to `longest` characters, is mostly picked from the choice.
inline std::string random_pattern(std::mt19937& random, const std::u32string& choice,
                                  std::size_t longest = 5) {
    std::u32string pattern;
    const std::size_t length = 1 + random() % longest;
    for (std::size_t i = 0; i < length; ++i) {
        if (!choice.empty() && random() % 4 != 0) {
            char32_t c = choice[random() % choice.size()];
            if (c < 128 && random() % 3 == 0) {
                c = fold_ascii(c);
            }
            pattern += c;
        } else {
            pattern += U"abfoxAB_ \u00E9"[random() % 10];
        }
    }
    std::string text;
    for (const char32_t c : pattern) {
        append_utf8(text, c);
    }
    return text;
}

}  // namespace tessaly::fuzzy::reference
