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

// Why the reading stopped, when the reader knows more than the place: set
// where the rule is broken, so the place is that of the offending text.
struct Trouble {
    std::string reason;
    std::size_t offset = 0;

    bool found(std::string why, std::size_t at) {
        if (reason.empty()) {
            reason = std::move(why);
            offset = at;
        }
        return false;
    }
};

// Any number of #![enable(name, ..)] attributes, each naming at least one
// accepted extension.
bool read_attributes(Lexer& lexer, Trouble& trouble) {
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
            const std::size_t at = lexer.position();
            return is_accepted_extension(lexer.identifier()) ||
                   trouble.found("#![enable(..)] takes unwrap_newtypes, implicit_some and "
                                 "unwrap_variant_newtypes",
                                 at);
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
    Trouble trouble;
};

bool read_row_field(Lexer& lexer, ValueReader& values, int level, const RowField& field,
                    std::size_t name_at, Fields& fields) {
    if (std::find(fields.seen.begin(), fields.seen.end(), &field) != fields.seen.end())
        return fields.trouble.found(std::string(field.name) + " is written twice", name_at);
    fields.seen.push_back(&field);
    std::size_t word = 0;
    if (!read_row_word(lexer, values, level, field, word))
        return false;
    if (word < field.words.size()) {
        field.set(fields.read.config.rows, word);
        fields.read.applied.push_back({&field, word});
    } else {
        fields.read.refused.push_back(&field);
    }
    return true;
}

bool read_prefix(Lexer& lexer, std::size_t name_at, Fields& fields) {
    if (fields.prefix.has_value())
        return fields.trouble.found("prefix is written twice", name_at);
    if (!lexer.skip_trivia())
        return false;
    if (!lexer.starts_string())
        return fields.trouble.found("prefix takes a string, such as \"\"", lexer.position());
    fields.prefix.emplace();
    return lexer.string_literal(&*fields.prefix);
}

// The record: an optional name `Config`, then its fields in parentheses.
bool read_record(Lexer& lexer, ValueReader& values, Fields& fields) {
    if (!lexer.skip_trivia())
        return false;
    if (lexer.starts_identifier()) {
        const std::size_t name_at = lexer.position();
        if (lexer.identifier() != "Config")
            return fields.trouble.found("the record's name, when it has one, is Config", name_at);
        if (!lexer.skip_trivia())
            return false;
    }
    int level = 0;
    if (!lexer.eat('(') || !values.enter(0, level))
        return false;
    return lexer.list(')', [&] {
        const std::size_t name_at = lexer.position();
        const std::string_view name = lexer.identifier();
        if (name.empty() || !lexer.skip_trivia() || !lexer.eat(':'))
            return false;
        if (const RowField* field = find_row_field(name))
            return read_row_field(lexer, values, level, *field, name_at, fields);
        if (name == "prefix")
            return read_prefix(lexer, name_at, fields);
        fields.read.ignored.push_back({std::string(name), name_at});
        return values.skip_value(level);
    });
}

// Why a reading that stopped at `at` for no rule of its own did.
std::string plain_reason(const Lexer& lexer, std::string_view text, std::size_t at) {
    if (lexer.unclosed_comment() != std::string_view::npos)
        return "this comment is not closed: a */ is missing";
    if (lexer.unclosed_string() != std::string_view::npos)
        return "this string is not closed: a \" is missing";
    if (lexer.bad_escape() == at)
        return "no such escape: a string takes \\\" \\' \\\\ \\0 \\n \\r \\t \\xHH and \\u{H..}";
    if (lexer.missing_comma() == at && at < text.size())
        return "a comma is missing before this, or the ) or ] that closes the list";
    if (at >= text.size())
        return "the file ends before the record does: a ), ] or \" may be missing";
    std::size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    return "unexpected " + std::string(text.substr(at, length));
}

}  // namespace

Result<ReadConfig, ParseFailure> read_config(std::string_view text) {
    if (const auto invalid = first_invalid_utf8(text))
        return Err{ParseFailure{ParseError::InvalidUtf8, *invalid, "the file is not valid UTF-8"}};
    Lexer lexer(text);
    ValueReader values(lexer);
    Fields fields;
    if (!read_attributes(lexer, fields.trouble) || !read_record(lexer, values, fields)) {
        if (values.too_deep())
            // At the opener that went one level too deep.
            return Err{ParseFailure{ParseError::TooDeep, lexer.position() - 1,
                                    "values nest deeper than " + std::to_string(MAX_NESTING) +
                                        " levels"}};
        if (!fields.trouble.reason.empty())
            return Err{ParseFailure{ParseError::Malformed, fields.trouble.offset,
                                    std::move(fields.trouble.reason)}};
        std::size_t at = lexer.position();
        if (lexer.unclosed_comment() != std::string_view::npos)
            at = lexer.unclosed_comment();
        else if (lexer.unclosed_string() != std::string_view::npos)
            at = lexer.unclosed_string();
        else if (lexer.bad_escape() != std::string_view::npos)
            // Strings are never read twice, so a bad escape ended the reading.
            at = lexer.bad_escape();
        return Err{ParseFailure{ParseError::Malformed, at, plain_reason(lexer, text, at)}};
    }
    const std::size_t record_end = lexer.position();
    if (!lexer.skip_trivia()) {
        return Err{ParseFailure{ParseError::Malformed, lexer.unclosed_comment(),
                                plain_reason(lexer, text, lexer.unclosed_comment())}};
    }
    if (!lexer.at_end()) {
        return Err{ParseFailure{ParseError::Malformed, lexer.position(),
                                "only blanks and comments may follow the record"}};
    }
    if (!fields.prefix.has_value()) {
        return Err{ParseFailure{ParseError::Malformed, record_end - 1,
                                "the record has no prefix, which is required (prefix: \"\" "
                                "will do)"}};
    }
    fields.read.config.prefix = std::move(*fields.prefix);
    return std::move(fields.read);
}

Result<ReadConfig, ParseError> parse_config(std::string_view text) {
    Result<ReadConfig, ParseFailure> read = read_config(text);
    if (!read)
        return Err{read.error().error};
    return std::move(read.value());
}

}  // namespace tessaly::settings
