#pragma once
// Reads the text of "tessaly.ron" into a Config: one settings record in the
// struct-literal notation, optionally named `Config`, optionally preceded by
// #![enable(..)] attributes, with a required `prefix` string field and the
// optional row fields of row_fields.hpp.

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

struct ReadConfig {
    Config config;
    // Row fields whose value, though well formed, was none of their words;
    // each kept its default. In the order of the file.
    std::vector<const RowField*> refused;
};

// Pure and total: any bytes give a Config or a ParseError, never more. A row
// field written twice makes the record malformed, as `prefix` twice does.
Result<ReadConfig, ParseError> parse_config(std::string_view text);

}  // namespace tessaly::settings
