/*
 * Moves one byte position, pos_, over a text it only views. The methods look ahead through peek,
 * which gives -1 past the end, so end of text fails the character tests without a bounds check of
 * its own. Strings go through string_literal to the quoted or raw reader and are decoded into the
 * caller's string if one is given; character literals share the escape code but drop the result,
 * and numbers are checked without being converted. An unclosed comment, an unclosed string and a
 * bad escape each leave their offset in a member for the caller to report.
 */
#include "settings/lexer.hpp"

#include "core/utf8_codec.hpp"

namespace tessaly::settings {

namespace {

bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// ASCII only: a byte of a non-ASCII letter, or peek's -1, matches no range here and so ends an
// identifier.
bool is_ident_start(int c) {
    return is_letter(c) || c == '_';
}
bool is_ident_char(int c) {
    return is_ident_start(c) || (c >= '0' && c <= '9');
}

int hex_value(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One value table serves every base: '9' is worth 9 and so is no octal digit, 'f' is worth 15 and
// so is no decimal one, and -1 is a digit in none.
bool is_digit_in(int c, int base) {
    const int value = hex_value(c);
    return value >= 0 && value < base;
}

}  // namespace

bool Lexer::skip_trivia() noexcept {
    for (;;) {
        const int c = peek();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++pos_;
        } else if (c == '/' && peek(1) == '/') {
            // A line comment may end with the text instead of a newline; unlike an unclosed block
            // comment, that is no failure.
            const std::size_t end = text_.find('\n', pos_ + 2);
            pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        } else if (c == '/' && peek(1) == '*') {
            if (!block_comment())
                return false;
        } else {
            return true;
        }
    }
}

// Block comments nest; the depth is a counter rather than recursion so that
// any number of nested openers costs no stack.
bool Lexer::block_comment() noexcept {
    const std::size_t start = pos_;
    pos_ += 2;
    std::size_t open = 1;
    while (pos_ + 1 < text_.size()) {
        const char a = text_[pos_];
        const char b = text_[pos_ + 1];
        if (a == '/' && b == '*') {
            ++open;
            pos_ += 2;
        } else if (a == '*' && b == '/') {
            pos_ += 2;
            if (--open == 0)
                return true;
        } else {
            ++pos_;
        }
    }
    pos_ = text_.size();
    unclosed_comment_ = start;
    return false;
}

bool Lexer::eat(char c) noexcept {
    // peek gives bytes as 0 to 255, so a char that may be signed has to be widened the same way;
    // the -1 at the end then equals no character.
    if (peek() != static_cast<unsigned char>(c))
        return false;
    ++pos_;
    return true;
}

bool Lexer::starts_identifier() const noexcept {
    return is_ident_start(peek());
}

bool Lexer::starts_string() const noexcept {
    if (peek() == '"')
        return true;
    // 'r' also starts identifiers, so this must be asked before starts_identifier, as skip_value
    // does. The second byte keeps a word such as "red" from counting as a string.
    return peek() == 'r' && (peek(1) == '"' || peek(1) == '#');
}

bool Lexer::starts_number() const noexcept {
    const int c = peek();
    // Looks at the first byte only: a lone "-" passes here and is refused by number().
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool Lexer::starts_field() noexcept {
    const std::size_t start = pos_;
    // Pure lookahead: the name, any trivia and the colon are tried, then the position is put back,
    // so the caller reads the name again.
    const bool field = !identifier().empty() && skip_trivia() && peek() == ':';
    pos_ = start;
    return field;
}

// The result is a view into the lexer's text and lives no longer than that text. When it is empty
// the position has not moved.
std::string_view Lexer::identifier() noexcept {
    if (!starts_identifier())
        return {};
    const std::size_t start = pos_;
    while (is_ident_char(peek()))
        ++pos_;
    return text_.substr(start, pos_ - start);
}

bool Lexer::string_literal(std::string* out) {
    if (peek() == '"')
        return quoted_string(out);
    if (peek() == 'r')
        return raw_string(out);
    return false;
}

bool Lexer::quoted_string(std::string* out) {
    const std::size_t opened = pos_;
    ++pos_;
    for (;;) {
        // Plain runs are appended whole, up to the next quote or backslash. Searching bytes is
        // sound in UTF-8, whose multi-byte sequences hold no ASCII bytes.
        const std::size_t stop = text_.find_first_of("\"\\", pos_);
        if (stop == std::string_view::npos) {
            unclosed_string_ = opened;
            return false;
        }
        if (out != nullptr)
            out->append(text_.substr(pos_, stop - pos_));
        pos_ = stop + 1;
        if (text_[stop] == '"')
            return true;
        if (!escape(out))
            return false;
    }
}

// Nothing is escaped in a raw string; it ends at the first double quote that
// is followed by as many '#' marks as opened it.
bool Lexer::raw_string(std::string* out) {
    const std::size_t opened = pos_;
    ++pos_;
    std::size_t marks = 0;
    while (eat('#'))
        ++marks;
    // "r#" followed by something other than a mark or a quote is not a string at all, so
    // unclosed_string_ is left alone.
    if (!eat('"'))
        return false;
    const std::size_t start = pos_;
    std::size_t search = start;
    for (;;) {
        const std::size_t quote = text_.find('"', search);
        if (quote == std::string_view::npos) {
            unclosed_string_ = opened;
            return false;
        }
        std::size_t k = 0;
        // For r##"a"#b"## marks is 2: the quote after a has one mark behind it, so it is content,
        // and the search goes on to the last quote, giving a"#b.
        while (k < marks && quote + 1 + k < text_.size() && text_[quote + 1 + k] == '#')
            ++k;
        if (k == marks) {
            if (out != nullptr)
                out->append(text_.substr(start, quote - start));
            pos_ = quote + 1 + marks;
            return true;
        }
        search = quote + 1;
    }
}

// The escape after a backslash. \x may only name ASCII, since a lone byte
// above 7F would break the text's UTF-8; \u must name a Unicode scalar value.
bool Lexer::escape(std::string* out) {
    // Both callers have just stepped over the backslash, so it is the byte before the position.
    const std::size_t backslash = pos_ - 1;
    if (escape_sequence(out))
        return true;
    bad_escape_ = backslash;
    return false;
}

bool Lexer::escape_sequence(std::string* out) {
    const int c = peek();
    char simple;
    switch (c) {
        case '"':
        case '\'':
        case '\\':
            simple = static_cast<char>(c);
            break;
        case '0':
            simple = '\0';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'r':
            simple = '\r';
            break;
        case 't':
            simple = '\t';
            break;
        case 'x': {
            // The position is still on the 'x', so the digits are one and two places on. "\x41"
            // gives 4 * 16 + 1 = 65, the letter A.
            const int high = hex_value(peek(1));
            const int low = hex_value(peek(2));
            if (high < 0 || low < 0)
                return false;
            const int value = high * 16 + low;
            if (value > 0x7F)
                return false;
            pos_ += 3;
            if (out != nullptr)
                out->push_back(static_cast<char>(value));
            return true;
        }
        case 'u': {
            ++pos_;
            if (!eat('{'))
                return false;
            char32_t value = 0;
            int count = 0;
            // Six digits reach at most FFFFFF, which cannot overflow value; a seventh digit is
            // left standing and fails the test for '}'.
            while (count < 6 && hex_value(peek()) >= 0) {
                value = value * 16 + static_cast<char32_t>(hex_value(peek()));
                ++pos_;
                ++count;
            }
            if (count == 0 || !eat('}'))
                return false;
            if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return false;
            if (out != nullptr)
                append_utf8(*out, value);
            return true;
        }
        default:
            return false;
    }
    ++pos_;
    if (out != nullptr)
        out->push_back(simple);
    return true;
}

// One character: a single Unicode scalar value or one escape, in single quotes.
bool Lexer::char_literal() noexcept {
    ++pos_;
    const int c = peek();
    if (c < 0 || c == '\'')
        return false;
    if (c == '\\') {
        ++pos_;
        // The escape is checked by the same rules as in a string, but its character is not kept.
        if (!escape(nullptr))
            return false;
    } else {
        const std::size_t length = utf8_sequence_length(static_cast<unsigned char>(c));
        // Keeps the position from passing the end of the text, which the unsigned subtraction here
        // and at_end() both depend on.
        if (text_.size() - pos_ < length)
            return false;
        pos_ += length;
    }
    return eat('\'');
}

// A digit of `base` followed by digits and underscores.
bool Lexer::digits(int base) noexcept {
    if (!is_digit_in(peek(), base))
        return false;
    // "1_000" and "1__" are read whole, while "_1" fails on its first byte.
    while (is_digit_in(peek(), base) || peek() == '_')
        ++pos_;
    return true;
}

// Integers: optional sign, decimal or 0x/0o/0b digits, underscores after the
// first digit. Floats: optional sign, then inf, NaN, or digits with a fraction
// and/or an exponent (".5" and "1." included). A number must not run straight
// into a letter, digit, underscore or dot.
bool Lexer::number() noexcept {
    if (peek() == '+' || peek() == '-')
        ++pos_;
    if (starts_identifier()) {
        const std::string_view name = identifier();
        return name == "inf" || name == "NaN";
    }
    // Zero stands for no prefix, so "07" goes the decimal way.
    int base = 0;
    if (peek() == '0') {
        switch (peek(1)) {
            case 'x':
                base = 16;
                break;
            case 'o':
                base = 8;
                break;
            case 'b':
                base = 2;
                break;
            default:
                break;
        }
    }
    if (base != 0) {
        pos_ += 2;
        if (!digits(base))
            return false;
    } else {
        // Either side of the dot may be missing but not both: "1." has whole, ".5" has fraction,
        // and "." alone is refused.
        const bool whole = digits(10);
        if (peek() == '.') {
            ++pos_;
            const bool fraction = digits(10);
            if (!whole && !fraction)
                return false;
        } else if (!whole) {
            return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            // Underscores may come before the exponent's first digit, as in "1e_5", which digits()
            // alone would refuse.
            while (peek() == '_')
                ++pos_;
            if (!digits(10))
                return false;
        }
    }
    // Catches what the digit loops stopped at: "0b12" halts before the 2 and "1.2.3" before the
    // second dot, and both are refused.
    return !is_ident_char(peek()) && peek() != '.';
}

}  // namespace tessaly::settings
