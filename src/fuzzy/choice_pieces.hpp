#pragma once
// A choice's characters front to back, a piece at a time: either the whole
// text already in memory, or its UTF-8 decoded into a small fixed room one
// piece after another, so that scoring a long title holds a few kilobytes of
// it at once, not a copy of all of it. A choice may also be given as parts
// lying apart in memory (a window's class, separator and title where each
// stands), read in turn as if they were one text.

#include <cstddef>
#include <span>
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

    // The bytes of `parts` in turn, each where it lies (bytes only).
    static ChoicePieces in_place(std::span<const std::string_view> parts) noexcept
        requires(sizeof(Ch) == 1) {
        ChoicePieces pieces;
        pieces.more_ = parts;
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

    // The same for the text `parts` make together. Each part is decoded on
    // its own, which reads as the joined text does as long as no character's
    // bytes are split between two parts (none are when the part between them
    // is ASCII, since a sequence ends at the first byte that does not continue
    // it).
    static ChoicePieces decoded(std::span<const std::string_view> parts, Ch* room,
                                std::u32string_view kept = {}) noexcept {
        ChoicePieces pieces;
        pieces.more_ = parts;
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
    // The parts not yet begun.
    std::span<const std::string_view> more_;
    Ch* room_ = nullptr;
    std::u32string_view kept_;
};

}  // namespace tessaly::fuzzy
