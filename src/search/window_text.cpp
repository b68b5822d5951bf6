#include "search/window_text.hpp"

#include <cstring>

namespace tessaly::search {

namespace {

// Mixes the bytes eight at a time, carrying a part word from one piece into
// the next, so a text hashes alike however it is cut.
class TextHasher {
  public:
    void add(std::string_view piece) noexcept {
        const char* at = piece.data();
        std::size_t left = piece.size();
        while (filled_ != 0 && left != 0) {
            take_byte(*at++);
            --left;
        }
        for (; left >= 8; at += 8, left -= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            mix(word);
        }
        while (left != 0) {
            take_byte(*at++);
            --left;
        }
    }

    std::uint64_t finish(std::size_t size) noexcept {
        mix(word_ ^ (static_cast<std::uint64_t>(size) << 56) ^ size);
        // The final step of splitmix64: every input bit reaches the low bits
        // that pick a table slot.
        std::uint64_t h = state_;
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9u;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebu;
        return h ^ (h >> 31);
    }

  private:
    void take_byte(char c) noexcept {
        word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * filled_);
        if (++filled_ == 8) {
            mix(word_);
            word_ = 0;
            filled_ = 0;
        }
    }

    void mix(std::uint64_t word) noexcept {
        state_ = (state_ ^ word) * 0x9e3779b97f4a7c15u;
        state_ ^= state_ >> 32;
    }

    std::uint64_t state_ = 0x243f6a8885a308d3u;
    std::uint64_t word_ = 0;
    unsigned filled_ = 0;
};

}  // namespace

std::uint64_t WindowText::hash() const noexcept {
    TextHasher hasher;
    for (const std::string_view piece : pieces_) {
        hasher.add(piece);
    }
    return hasher.finish(size());
}

}  // namespace tessaly::search
