#pragma once
// A walk over a reply's tokens as simdjson's structural pass indexes them:
// the place of every bracket, comma, colon, string and scalar start. A reply
// written plainly (see plain_value.hpp) is read from this index in one pass,
// with no document reader between the tokens; the walk only says what stands
// where, and its user gives up at the first thing it does not expect, so the
// document's reader, which reads anything and names every fault, reads the
// reply then.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tessaly::compositor::detail {

class TokenWalk {
  public:
    // `index` is the parser's iterator just after its structural pass over
    // the `size` bytes at `data`. The pass ends its index with entries that
    // equal `size`, which no token can hold, so the walk knows its end
    // without a count.
    TokenWalk(const char* data, std::size_t size,
              simdjson::ondemand::json_iterator&& index) noexcept
        : data_(data),
          size_(static_cast<std::uint32_t>(size)),
          index_(std::move(index)),
          at_(index_.position()) {}

    bool at_end() const noexcept { return *at_ >= size_; }

    // The byte the current token starts with; none past the last one.
    char kind() const noexcept { return at_end() ? '\0' : data_[*at_]; }

    // The current token, up to where the next one starts (the whitespace
    // after it included), as the document's reader gives a value's token.
    std::string_view token() const noexcept {
        return {data_ + at_[0], static_cast<std::size_t>(at_[1] - at_[0])};
    }

    const char* text() const noexcept { return data_ + *at_; }

    // Where the token after the current one starts.
    const char* next_text() const noexcept { return data_ + at_[1]; }

    void step() noexcept { ++at_; }

    // Steps over the current token when it is `c`.
    bool take(char c) noexcept {
        if (kind() != c) {
            return false;
        }
        ++at_;
        return true;
    }

    // The current token's string with its escapes decoded, into the
    // parser's string buffer (as the document's reader decodes one); none
    // when an escape is malformed.
    std::optional<std::string_view> unescaped() noexcept {
        const simdjson::ondemand::raw_json_string raw(
            reinterpret_cast<const std::uint8_t*>(text()) + 1);
        std::string_view out;
        if (index_.unescape(raw).get(out)) {
            return std::nullopt;
        }
        return out;
    }

    // Steps over a key and its colon to the value, `key` left just past the
    // key's opening quote.
    bool take_key(const char*& key) noexcept {
        if (kind() != '"') {
            return false;
        }
        key = text() + 1;
        ++at_;
        return take(':') && !at_end();
    }

    // Steps over a value already found plain: a scalar is one token, an
    // array of scalars runs to its closing bracket.
    bool pass_value() noexcept {
        if (kind() == '[') {
            while (kind() != ']') {
                if (at_end()) {
                    return false;
                }
                ++at_;
            }
        }
        if (at_end()) {
            return false;
        }
        ++at_;
        return true;
    }

  private:
    const char* data_;
    std::uint32_t size_;
    simdjson::ondemand::json_iterator index_;
    const std::uint32_t* at_;
};

}  // namespace tessaly::compositor::detail
