#pragma once
// A string value as the window list keeps it. Most text holds no escape, and
// is then the bytes between its quotes: the list borrows those from the reply
// where they stand. Only text written with escapes is decoded, into the
// list's own copy.

#include <simdjson.h>

#include <string_view>

#include "compositor/raw_text.hpp"
#include "compositor/text_arena.hpp"

namespace tessaly::compositor::detail {

// SUCCESS with `out` set, or simdjson's error for a value that is not a
// well-formed string. A value that fails to read leaves the document's reader
// standing on it.
inline simdjson::error_code read_string_value(simdjson::ondemand::value& v,
                                              std::string_view& out, TextArena& decoded) {
    if (const auto text = quoted_text(v.raw_json_token()); text && !has_escape(*text)) {
        simdjson::ondemand::raw_json_string raw;
        if (auto e = v.get_raw_json_string().get(raw)) {
            return e;
        }
        out = *text;
        return simdjson::SUCCESS;
    }
    std::string_view s;
    if (auto e = v.get_string().get(s)) {
        return e;
    }
    out = decoded.keep(s);
    return simdjson::SUCCESS;
}

}  // namespace tessaly::compositor::detail
