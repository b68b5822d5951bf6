#include "settings/values.hpp"

namespace tessaly::settings {

bool ValueReader::enter(int level, int& inner) noexcept {
    if (level >= MAX_NESTING) {
        too_deep_ = true;
        return false;
    }
    inner = level + 1;
    return true;
}

// Recursion goes one call deeper per nesting level and stops at the limit,
// so the stack it takes is bounded whatever the file holds.
bool ValueReader::skip_value(int level) {
    if (!lexer_.skip_trivia())
        return false;
    int inner = 0;
    switch (lexer_.peek()) {
        case '\'':
            return lexer_.char_literal();
        case '[':
            lexer_.eat('[');
            return enter(level, inner) && lexer_.list(']', [&] { return skip_value(inner); });
        case '{':
            lexer_.eat('{');
            return enter(level, inner) && lexer_.list('}', [&] {
                return skip_value(inner) && lexer_.skip_trivia() && lexer_.eat(':') &&
                       skip_value(inner);
            });
        case '(':
            return parenthesised(level);
        default:
            break;
    }
    if (lexer_.starts_string())
        return lexer_.string_literal(nullptr);
    if (lexer_.starts_number())
        return lexer_.number();
    if (lexer_.starts_identifier())
        return named(level);
    return false;
}

// Keywords, Some(..), and named values: a bare name (a unit record or
// variant) or a name with a tuple or field body.
bool ValueReader::named(int level) {
    const std::string_view name = lexer_.identifier();
    if (name == "true" || name == "false" || name == "None" || name == "inf" || name == "NaN") {
        return true;
    }
    if (!lexer_.skip_trivia())
        return false;
    if (name == "Some") {
        int inner = 0;
        return lexer_.eat('(') && enter(level, inner) && skip_value(inner) &&
               lexer_.skip_trivia() && lexer_.eat(')');
    }
    if (lexer_.peek() == '(')
        return parenthesised(level);
    return true;
}

// "()" is the unit value; "(a: 1, b: 2)" a record body of named fields;
// anything else a tuple. The first entry decides which, and the rest must
// follow it.
bool ValueReader::parenthesised(int level) {
    lexer_.eat('(');
    int inner = 0;
    if (!enter(level, inner) || !lexer_.skip_trivia())
        return false;
    if (lexer_.starts_field()) {
        return lexer_.list(')', [&] {
            return !lexer_.identifier().empty() && lexer_.skip_trivia() && lexer_.eat(':') &&
                   skip_value(inner);
        });
    }
    return lexer_.list(')', [&] { return skip_value(inner); });
}

}  // namespace tessaly::settings
