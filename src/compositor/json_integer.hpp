#pragma once
// Integers as the compositor writes them, read from their token. A field
// nobody else reads may hold any JSON number; it is taken as an integer only
// when it is written as one and fits in 64 bits.

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compositor/ignored_values.hpp"
#include "compositor/raw_text.hpp"

namespace tessaly::compositor::detail {

// `number` is a well-formed JSON number (is_json_number), without the
// whitespace behind its token. None for a fraction, an exponent, or an
// integer beyond 64 bits.
inline std::optional<std::int64_t> integer_of(std::string_view number) noexcept {
    std::int64_t value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Checks `v` as a value nobody reads, and sets `out` to it when it is an
// integer that fits 64 bits, to none for any other value. False only when
// `v` is not well-formed JSON.
inline bool read_any_integer(IgnoredValues& ignored, simdjson::ondemand::value& v,
                             std::optional<std::int64_t>& out) {
    const std::string_view token = trim_trailing_space(v.raw_json_token());
    out.reset();
    if (!ignored.skip(v)) {
        return false;
    }
    if (token.front() == '-' || (token.front() >= '0' && token.front() <= '9')) {
        out = integer_of(token);
    }
    return true;
}

}  // namespace tessaly::compositor::detail
