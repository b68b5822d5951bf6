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

}  // namespace tessaly
