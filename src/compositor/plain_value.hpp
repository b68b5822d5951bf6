#pragma once
// Values in the forms a compositor writes nearly all of them in, recognised
// from their bytes in the padded reply: a string without escapes, true,
// false, null, a number followed by whitespace or the next comma or bracket,
// an empty array. Each test answers "plain, and here is where it ends" or "not
// plain"; a value that is not plain is read by the document's reader as
// before, which also finds and places any fault in it. So a plain value costs
// a few compares, and no reading answers differently for it.
//
// Every pointer given here must lie in a reply that the document's
// structural pass has accepted: each string there is closed, holds valid
// UTF-8 and no raw control character, and the padding behind the reply
// allows reading a few bytes past any value in it.

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace tessaly::compositor::detail {

inline bool is_json_space(char c) noexcept {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// What may follow a scalar for it to end where its bytes end.
inline bool ends_scalar(char c) noexcept {
    static constexpr auto TABLE = [] {
        std::array<bool, 256> t{};
        for (unsigned char e : {' ', '\n', '\t', '\r', ',', '}', ']'}) {
            t[e] = true;
        }
        return t;
    }();
    return TABLE[static_cast<unsigned char>(c)];
}

// Where the reply's backslashes are, found one at a time as a reading passes
// them. Keys and texts are met in the order they stand, so the whole reply is
// searched for backslashes at most once, in long strides, and whether a key
// or text is written with an escape is one compare.
class EscapeCursor {
  public:
    EscapeCursor(const char* data, std::size_t size) noexcept : next_(data), end_(data + size) {}

    // Whether a backslash stands in [begin, end); `begin` never lies before
    // the `begin` of an earlier question.
    bool any_in(const char* begin, const char* end) noexcept {
        if (next_ < begin) {
            const void* found = std::memchr(begin, '\\', static_cast<std::size_t>(end_ - begin));
            next_ = found != nullptr ? static_cast<const char*>(found) : end_;
        }
        return next_ < end;
    }

  private:
    // The first backslash at or after the last place asked about, or the end.
    const char* next_;
    const char* end_;
};

// The text between the quotes of a string whose token is `token` (as the
// document's reader gives it: up to the next token, whitespace included),
// when it is written without escapes.
inline std::optional<std::string_view> plain_string(std::string_view token,
                                                    EscapeCursor& escapes) noexcept {
    while (is_json_space(token.back())) {
        token.remove_suffix(1);
    }
    if (token.size() < 2 || token.front() != '"' || token.back() != '"' ||
        escapes.any_in(token.data(), token.data() + token.size())) {
        return std::nullopt;
    }
    return token.substr(1, token.size() - 2);
}

// The end of the JSON number at `p`, or null when the bytes there are not one
// number ending as a scalar must.
inline const char* plain_number_end(const char* p) noexcept {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (*p == '-') {
        ++p;
    }
    if (*p == '0') {
        ++p;
    } else if (digit(*p)) {
        while (digit(*p)) {
            ++p;
        }
    } else {
        return nullptr;
    }
    if (*p == '.') {
        if (!digit(*++p)) {
            return nullptr;
        }
        while (digit(*p)) {
            ++p;
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') {
            ++p;
        }
        if (!digit(*p)) {
            return nullptr;
        }
        while (digit(*p)) {
            ++p;
        }
    }
    return ends_scalar(*p) ? p : nullptr;
}

// The end of the plain number at `p` (null when it is not one), with `out`
// set to it when it is an integer that fits 64 bits and to none otherwise.
// Digits are added up as they are met, so a number is read once.
[[gnu::always_inline]] inline const char* plain_number(const char* p,
                                                       std::optional<std::int64_t>& out) noexcept {
    const char* begin = p;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    const char* digits = p;
    std::uint64_t magnitude = 0;
    while (*p >= '0' && *p <= '9' && p - digits < 19) {
        magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    const std::size_t count = static_cast<std::size_t>(p - digits);
    if (count == 0 || (count > 1 && *digits == '0')) {
        return nullptr;
    }
    if (ends_scalar(*p)) {
        // At most 19 digits: below 10^19, within 64 bits unsigned.
        constexpr std::uint64_t LIMIT = std::uint64_t{1} << 63;
        if (magnitude < LIMIT) {
            out = negative ? -static_cast<std::int64_t>(magnitude)
                           : static_cast<std::int64_t>(magnitude);
        } else if (negative && magnitude == LIMIT) {
            out = std::numeric_limits<std::int64_t>::min();
        } else {
            out.reset();
        }
        return p;
    }
    // A fraction, an exponent or a 20th digit: checked as a number, and not
    // an integer of 64 bits.
    out.reset();
    return plain_number_end(begin);
}

enum class Plain : unsigned char { No, Yes };

// An integer written plainly: Yes with `out` set when it fits 64 bits, Yes
// with `out` none for any other plain number, No for anything else.
[[gnu::always_inline]] inline Plain plain_integer(const char* p, std::optional<std::int64_t>& out) noexcept {
    std::optional<std::int64_t> value;
    if (plain_number(p, value) == nullptr) {
        return Plain::No;
    }
    out = value;
    return Plain::Yes;
}

// true or false, written exactly so.
inline std::optional<bool> plain_bool(const char* p) noexcept {
    if (std::memcmp(p, "true", 4) == 0 && ends_scalar(p[4])) {
        return true;
    }
    if (std::memcmp(p, "false", 5) == 0 && ends_scalar(p[5])) {
        return false;
    }
    return std::nullopt;
}

inline bool plain_null(const char* p) noexcept {
    return std::memcmp(p, "null", 4) == 0 && ends_scalar(p[4]);
}

inline const char* skip_json_space(const char* p) noexcept {
    while (is_json_space(*p)) {
        ++p;
    }
    return p;
}

// "[]", with any whitespace inside.
inline bool plain_empty_array(const char* p) noexcept {
    return *p == '[' && *skip_json_space(p + 1) == ']';
}

// "[]", or an array of plain numbers ("at": [12, 46]), whitespace anywhere
// between.
inline bool plain_number_array(const char* p) noexcept {
    p = skip_json_space(p + 1);
    if (*p == ']') {
        return true;
    }
    for (;;) {
        p = plain_number_end(p);
        if (p == nullptr) {
            return false;
        }
        p = skip_json_space(p);
        if (*p == ']') {
            return true;
        }
        if (*p != ',') {
            return false;
        }
        p = skip_json_space(p + 1);
    }
}

// Any plain value of the kinds above: a value nobody reads needs no more.
[[gnu::always_inline]] inline bool plain_any(std::string_view token, EscapeCursor& escapes) noexcept {
    const char* p = token.data();
    switch (*p) {
        case '"':
            return plain_string(token, escapes).has_value();
        case 't':
        case 'f':
            return plain_bool(p).has_value();
        case 'n':
            return plain_null(p);
        case '[':
            return plain_number_array(p);
        default:
            return plain_number_end(p) != nullptr;
    }
}

// Whether the key whose text starts at `key` (just past its opening quote) is
// `name` written without escapes: the name, then the closing quote. It may
// read as far past the key's start as the name is long, which the reply's
// padding allows.
template <std::size_t N>
bool written_as(const char* key, const char (&name)[N]) noexcept {
    // The place of the name's terminating zero is the closing quote's.
    return std::memcmp(key, name, N - 1) == 0 && key[N - 1] == '"';
}

// A key as written, between its quotes, from where its text starts (just past
// the opening quote) and where its value's token starts. Only whitespace and
// the colon stand between the two (the document's reader has found the colon
// to be the next token after the key), so the key's end is a few steps back.
inline std::string_view key_before(const char* key, const char* value) noexcept {
    const char* p = value - 1;
    while (*p != ':') {
        --p;
    }
    do {
        --p;
    } while (*p != '"');
    return std::string_view(key, static_cast<std::size_t>(p - key));
}

}  // namespace tessaly::compositor::detail
