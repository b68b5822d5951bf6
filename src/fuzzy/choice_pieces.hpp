#pragma once
// A choice's characters front to back, a piece at a time: either the whole
// text already in memory, or its UTF-8 decoded into a small fixed room one
// piece after another, so that scoring a long title holds a few kilobytes of
// it at once, not a copy of all of it.

#include <cstddef>
#include <string_view>

namespace tessaly::fuzzy {

// How many characters a decoded piece holds at most.
inline constexpr std::size_t PIECE_CHARACTERS = 4096;

template <class Ch>
class ChoicePieces {
  public:
    // The characters in memory, handed out as one piece.
    static ChoicePieces whole(std::basic_string_view<Ch> text) noexcept {
        ChoicePieces pieces;
        pieces.whole_ = text;
        return pieces;
    }

    // `utf8` decoded as decode_utf8 does (for unsigned char: as decode_narrow
    // does with `kept`) into `room`, which has space for PIECE_CHARACTERS.
    static ChoicePieces decoded(std::string_view utf8, Ch* room,
                                std::u32string_view kept = {}) noexcept {
        ChoicePieces pieces;
        pieces.rest_ = utf8;
        pieces.room_ = room;
        pieces.kept_ = kept;
        return pieces;
    }

    // The next piece; empty once the choice is used up.
    std::basic_string_view<Ch> next() noexcept;

  private:
    ChoicePieces() = default;

    std::basic_string_view<Ch> whole_;
    std::string_view rest_;
    Ch* room_ = nullptr;
    std::u32string_view kept_;
};

}  // namespace tessaly::fuzzy
