#pragma once
// The length of the UTF-8 character that a byte starts, read off the byte
// alone (the rest of the character is checked where it is read).

#include <cstddef>

namespace tessaly::pick {

// 1 for ASCII, 2 to 4 for a lead byte, 0 for a byte that starts no character.
constexpr std::size_t character_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 2;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 4;
    }
    return 0;
}

}  // namespace tessaly::pick
