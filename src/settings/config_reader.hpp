#pragma once
// Reads the text of "tessaly.ron" into a Config: one settings record in the
// struct-literal notation, optionally named `Config`, optionally preceded by
// #![enable(..)] attributes, with a required `prefix` string field and the
// optional row fields of row_fields.hpp.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "settings/config.hpp"
#include "settings/row_fields.hpp"

namespace tessaly::settings {

enum class ParseError {
    InvalidUtf8,  // the text is not valid UTF-8
    Malformed,    // the text is not one well-formed settings record
    TooDeep,      // values nest deeper than MAX_NESTING
};

// A row field the file set, and the word it was given.
struct AppliedField {
    const RowField* field;
    std::size_t word;  // an index into field->words

    bool operator==(const AppliedField&) const = default;
};

// A field the record holds that is neither `prefix` nor a row field: it is
// read through and has no effect (a misspelt name ends up here).
struct IgnoredField {
    std::string name;
    std::size_t offset;  // of its name, in bytes from the start of the text

    bool operator==(const IgnoredField&) const = default;
};

struct ReadConfig {
    Config config;
    // Row fields whose value, though well formed, was none of their words;
    // each kept its default. In the order of the file.
    std::vector<const RowField*> refused;
    // What the file set and what it holds to no effect, in the order of the
    // file: what a person checking the file wants to see, and nothing the
    // plugin itself needs.
    std::vector<AppliedField> applied;
    std::vector<IgnoredField> ignored;
};

// Where and why a text is not a settings record.
struct ParseFailure {
    ParseError error;
    std::size_t offset;  // the byte at which the reading stopped
    std::string reason;  // one sentence, e.g. "prefix is written twice"
};

// Pure and total: any bytes give a Config or a ParseFailure, never more. A row
// field written twice makes the record malformed, as `prefix` twice does.
Result<ReadConfig, ParseFailure> read_config(std::string_view text);

// read_config with the failure's kind alone.
Result<ReadConfig, ParseError> parse_config(std::string_view text);

}  // namespace tessaly::settings
