#pragma once
// Reads the text of "tessaly.ron" into a Config: one settings record in the
// struct-literal notation, optionally named `Config`, optionally preceded by
// #![enable(..)] attributes, with a required `prefix` string field.

#include <string_view>

#include "core/result.hpp"
#include "settings/config.hpp"

namespace tessaly::settings {

enum class ParseError {
    InvalidUtf8,  // the text is not valid UTF-8
    Malformed,    // the text is not one well-formed settings record
    TooDeep,      // values nest deeper than MAX_NESTING
};

// Pure and total: any bytes give a Config or a ParseError, never more.
Result<Config, ParseError> parse_config(std::string_view text);

}  // namespace tessaly::settings
