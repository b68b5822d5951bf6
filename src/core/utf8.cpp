#include "core/utf8.hpp"

#include <simdjson.h>

namespace tessaly {

namespace {

// Only runs once the vectorised check has said the bytes are bad, to find where.
std::size_t scan_invalid(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = utf8_step(bytes.substr(i));
        if (!step.valid) {
            return i;
        }
        i += step.length;
    }
    return bytes.size();
}

}  // namespace

Utf8Step utf8_step(std::string_view bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char c = s[0];
    if (c < 0x80) {
        return {1, true};
    }
    // RFC 3629: the lead decides the length and the range of the second byte.
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0) {
            lo = 0xa0;
        } else if (c == 0xed) {
            hi = 0x9f;
        }
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0) {
            lo = 0x90;
        } else if (c == 0xf4) {
            hi = 0x8f;
        }
    } else {
        return {1, false};
    }
    std::size_t k = 1;
    while (k < len && k < bytes.size() && s[k] >= (k == 1 ? lo : 0x80) &&
           s[k] <= (k == 1 ? hi : 0xbf)) {
        ++k;
    }
    return {k, k == len};
}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) noexcept {
    if (simdjson::validate_utf8(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    const std::size_t at = scan_invalid(bytes);
    if (at >= bytes.size()) {
        // The two checkers disagree; trust the stricter verdict and point at the end.
        return bytes.size();
    }
    return at;
}

}  // namespace tessaly
