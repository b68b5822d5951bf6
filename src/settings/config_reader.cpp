#include "settings/config_reader.hpp"

#include <optional>
#include <string>

#include "settings/lexer.hpp"
#include "core/utf8.hpp"
#include "settings/values.hpp"

namespace tessaly::settings {

namespace {

// The extensions a file may enable; none changes how a Config is read.
bool is_accepted_extension(std::string_view name) {
    return name == "unwrap_newtypes" || name == "implicit_some" ||
           name == "unwrap_variant_newtypes";
}

// Any number of #![enable(name, ..)] attributes, each naming at least one
// accepted extension.
bool read_attributes(Lexer& lexer) {
    for (;;) {
        if (!lexer.skip_trivia())
            return false;
        if (!lexer.eat('#'))
            return true;
        bool opened = lexer.skip_trivia() && lexer.eat('!') && lexer.skip_trivia() &&
                      lexer.eat('[') && lexer.skip_trivia() && lexer.identifier() == "enable" &&
                      lexer.skip_trivia() && lexer.eat('(');
        if (!opened)
            return false;
        int names = 0;
        const bool listed = lexer.list(')', [&] {
            ++names;
            return is_accepted_extension(lexer.identifier());
        });
        if (!listed || names == 0)
            return false;
        if (!lexer.skip_trivia() || !lexer.eat(']'))
            return false;
    }
}

// The record: an optional name `Config`, then its fields in parentheses.
bool read_record(Lexer& lexer, ValueReader& values, std::optional<std::string>& prefix) {
    if (!lexer.skip_trivia())
        return false;
    if (lexer.starts_identifier()) {
        if (lexer.identifier() != "Config" || !lexer.skip_trivia())
            return false;
    }
    int level = 0;
    if (!lexer.eat('(') || !values.enter(0, level))
        return false;
    return lexer.list(')', [&] {
        const std::string_view name = lexer.identifier();
        if (name.empty() || !lexer.skip_trivia() || !lexer.eat(':'))
            return false;
        if (name != "prefix")
            return values.skip_value(level);
        if (prefix.has_value() || !lexer.skip_trivia() || !lexer.starts_string())
            return false;
        prefix.emplace();
        return lexer.string_literal(&*prefix);
    });
}

}  // namespace

Result<Config, ParseError> parse_config(std::string_view text) {
    if (!is_valid_utf8(text))
        return Err{ParseError::InvalidUtf8};
    Lexer lexer(text);
    ValueReader values(lexer);
    std::optional<std::string> prefix;
    const bool read = read_attributes(lexer) && read_record(lexer, values, prefix) &&
                      lexer.skip_trivia() && lexer.at_end() && prefix.has_value();
    if (!read)
        return Err{values.too_deep() ? ParseError::TooDeep : ParseError::Malformed};
    return Config{std::move(*prefix)};
}

}  // namespace tessaly::settings
