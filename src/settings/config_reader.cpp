#include "settings/config_reader.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/utf8.hpp"
#include "settings/lexer.hpp"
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

// A row field's value: one of its words written alone gives its index in
// `word`; any other well-formed value gives words.size() there (the field
// keeps its default); a value that is not well formed fails the record.
bool read_row_word(Lexer& lexer, ValueReader& values, int level, const RowField& field,
                   std::size_t& word) {
    if (!lexer.skip_trivia())
        return false;
    const std::size_t start = lexer.position();
    const std::string_view written = lexer.identifier();
    if (!written.empty() && lexer.skip_trivia() && (lexer.peek() == ',' || lexer.peek() == ')')) {
        word = word_index(field, written);
        return true;
    }
    lexer.rewind(start);
    word = field.words.size();
    return values.skip_value(level);
}

// What the record's fields have given so far.
struct Fields {
    std::optional<std::string> prefix;
    ReadConfig read;
    // Which row fields were written, by their place in the table.
    std::vector<const RowField*> seen;
};

bool read_row_field(Lexer& lexer, ValueReader& values, int level, const RowField& field,
                    Fields& fields) {
    if (std::find(fields.seen.begin(), fields.seen.end(), &field) != fields.seen.end())
        return false;
    fields.seen.push_back(&field);
    std::size_t word = 0;
    if (!read_row_word(lexer, values, level, field, word))
        return false;
    if (word < field.words.size())
        field.set(fields.read.config.rows, word);
    else
        fields.read.refused.push_back(&field);
    return true;
}

// The record: an optional name `Config`, then its fields in parentheses.
bool read_record(Lexer& lexer, ValueReader& values, Fields& fields) {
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
        if (const RowField* field = find_row_field(name))
            return read_row_field(lexer, values, level, *field, fields);
        if (name != "prefix")
            return values.skip_value(level);
        if (fields.prefix.has_value() || !lexer.skip_trivia() || !lexer.starts_string())
            return false;
        fields.prefix.emplace();
        return lexer.string_literal(&*fields.prefix);
    });
}

}  // namespace

Result<ReadConfig, ParseError> parse_config(std::string_view text) {
    if (!is_valid_utf8(text))
        return Err{ParseError::InvalidUtf8};
    Lexer lexer(text);
    ValueReader values(lexer);
    Fields fields;
    const bool read = read_attributes(lexer) && read_record(lexer, values, fields) &&
                      lexer.skip_trivia() && lexer.at_end() && fields.prefix.has_value();
    if (!read)
        return Err{values.too_deep() ? ParseError::TooDeep : ParseError::Malformed};
    fields.read.config.prefix = std::move(*fields.prefix);
    return std::move(fields.read);
}

}  // namespace tessaly::settings
