#pragma once
// Strict UTF-8 checking of compositor replies and the instance signature.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessaly::compositor {

// The offset of the first byte that does not start a well-formed UTF-8
// sequence (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF), or none when all of `bytes` is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) noexcept;

}  // namespace tessaly::compositor
