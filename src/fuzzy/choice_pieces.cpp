#include "fuzzy/choice_pieces.hpp"

#include <type_traits>
#include <utility>

#include "core/utf8_codec.hpp"

namespace tessaly::fuzzy {

namespace {

bool continues(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The longest prefix of `text`, at most `most` bytes, that the decoder reads
// exactly as it reads those bytes inside the whole text. A byte that is not a
// continuation byte always starts a character; so does a continuation byte
// after three others, since no sequence takes more than three. The decoder
// turns one byte into at most one character, so `most` bytes fit the room.
std::size_t piece_end(std::string_view text, std::size_t most) noexcept {
    if (text.size() <= most) {
        return text.size();
    }
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t end = most;
    while (end > 0 && continues(bytes[end]) &&
           !(end >= 3 && continues(bytes[end - 1]) && continues(bytes[end - 2]) &&
             continues(bytes[end - 3]))) {
        --end;
    }
    // Of any four bytes one is a safe end, so this steps back three at most.
    return end;
}

}  // namespace

template <class Ch>
std::basic_string_view<Ch> ChoicePieces<Ch>::next() noexcept {
    if (room_ == nullptr) {
        if (!whole_.empty()) {
            return std::exchange(whole_, {});
        }
        if constexpr (sizeof(Ch) == 1) {
            // An empty piece would end the choice: empty parts are passed over.
            while (!more_.empty()) {
                const std::string_view part = more_.front();
                more_ = more_.subspan(1);
                if (!part.empty()) {
                    return std::basic_string_view<Ch>(reinterpret_cast<const Ch*>(part.data()),
                                                      part.size());
                }
            }
        }
        return {};
    }
    while (rest_.empty()) {
        if (more_.empty()) {
            return {};
        }
        rest_ = more_.front();
        more_ = more_.subspan(1);
    }
    const std::size_t take = piece_end(rest_, PIECE_CHARACTERS);
    const std::string_view piece = rest_.substr(0, take);
    rest_.remove_prefix(take);
    std::size_t count;
    if constexpr (std::is_same_v<Ch, unsigned char>) {
        count = decode_narrow(piece, room_, kept_);
    } else {
        count = decode_utf8(piece, room_);
    }
    return std::basic_string_view<Ch>(room_, count);
}

template class ChoicePieces<unsigned char>;
template class ChoicePieces<char32_t>;

}  // namespace tessaly::fuzzy
