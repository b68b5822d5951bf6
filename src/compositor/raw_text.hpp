#pragma once
// Keys and texts as they stand in the padded reply, before any escape is
// decoded. Most are the same written and decoded; only the others need decoding.

#include <simdjson.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace tessaly::compositor {

// A key as written, between its quotes. Only whitespace and the colon stand
// between its closing quote and its value (the iterator has checked that), so
// stepping back from the value finds its end in a few bytes, where scanning
// forward would walk the whole key.
inline std::string_view raw_key(simdjson::ondemand::field& field) noexcept {
    const char* begin = reinterpret_cast<const char*>(field.key().raw());
    const char* p = field.value().raw_json_token().data() - 1;
    while (*p != ':') {
        --p;
    }
    --p;
    while (*p != '"') {
        --p;
    }
    return std::string_view(begin, static_cast<std::size_t>(p - begin));
}

// Where a failure about the key is placed: its opening quote.
inline const char* key_location(simdjson::ondemand::field& field) noexcept {
    // The raw key points just past its opening quote.
    return reinterpret_cast<const char*>(field.key().raw()) - 1;
}

inline std::string_view trim_trailing_space(std::string_view s) noexcept {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The text between the quotes of a string's token (which runs up to the next
// token, whitespace included), or none when `token` is not a whole string.
inline std::optional<std::string_view> quoted_text(std::string_view token) noexcept {
    token = trim_trailing_space(token);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
        return std::nullopt;
    }
    return token.substr(1, token.size() - 2);
}

// Whether a raw key or text holds a backslash, a word at a time. `raw` must
// lie in the padded reply, as every raw key and text does: the last word read
// may reach up to 7 bytes past it, into what follows it.
inline bool has_escape(std::string_view raw) noexcept {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGHS = 0x8080808080808080u;
    const char* p = raw.data();
    for (std::size_t left = raw.size(); left > 0;) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        if (left < sizeof word) {
            // Bytes past the key become zero, which is never a backslash
            // (the first byte in memory is the word's lowest).
            static_assert(std::endian::native == std::endian::little);
            word &= (std::uint64_t{1} << (8 * left)) - 1;
            left = 0;
        } else {
            left -= sizeof word;
            p += sizeof word;
        }
        const std::uint64_t x = word ^ (ONES * '\\');
        if ((x - ONES) & ~x & HIGHS) {
            return true;
        }
    }
    return false;
}

}  // namespace tessaly::compositor
