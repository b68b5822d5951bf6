#pragma once
// Strict UTF-8 checking of outside bytes: compositor replies, the instance
// signature and the settings file.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessaly {

// The offset of the first byte that does not start a well-formed UTF-8
// sequence (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF), or none when all of `bytes` is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) noexcept;

inline bool is_valid_utf8(std::string_view bytes) noexcept {
    return !first_invalid_utf8(bytes);
}

// The sequence that begins `bytes` (not empty): its length and true when it
// is well formed; otherwise the length of its maximal subpart (the longest
// start of a well-formed sequence, at least one byte), which Unicode's
// recommended practice replaces by one U+FFFD, and false.
struct Utf8Step {
    std::size_t length;
    bool valid;
};
Utf8Step utf8_step(std::string_view bytes) noexcept;

}  // namespace tessaly
