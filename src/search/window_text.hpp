#pragma once
// A window's text as the search scores and shows it: its class, ": " and its
// title, nothing trimmed or escaped. Which windows have the same text decides
// the same-text ordinals of row ids (row_id.hpp), and the selection finds a
// row's window again by the text the row shows, so both ask same_text().

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessaly::search {

inline constexpr std::string_view SEPARATOR = ": ";

// A text as the pieces it is made of, read where they lie: a window's class,
// ": " and title, or a row's description whole. The pieces are borrowed.
class WindowText {
  public:
    static WindowText of(std::string_view class_, std::string_view title) noexcept {
        return WindowText({class_, SEPARATOR, title});
    }
    // The text a row shows (its description).
    static WindowText shown(std::string_view text) noexcept { return WindowText({text, {}, {}}); }

    std::size_t size() const noexcept {
        return pieces_[0].size() + pieces_[1].size() + pieces_[2].size();
    }

    // Depends on the bytes alone, not on where the pieces are cut.
    std::uint64_t hash() const noexcept;

    // Two texts are the same when their bytes are, whatever their pieces: the
    // window of class "a: b" and title "c" and the window of class "a" and
    // title "b: c" both show "a: b: c", and no row tells them apart.
    friend bool same_text(const WindowText& a, const WindowText& b) noexcept {
        if (a.size() != b.size()) {
            return false;
        }
        // Walks both piece lists at once, comparing the longest run that lies
        // within one piece of each.
        std::size_t ai = 0;
        std::size_t bi = 0;
        std::string_view ap = a.pieces_[0];
        std::string_view bp = b.pieces_[0];
        for (;;) {
            while (ap.empty() && ++ai < a.pieces_.size()) {
                ap = a.pieces_[ai];
            }
            while (bp.empty() && ++bi < b.pieces_.size()) {
                bp = b.pieces_[bi];
            }
            if (ap.empty() || bp.empty()) {
                // Equal sizes: both end together.
                return true;
            }
            const std::size_t run = std::min(ap.size(), bp.size());
            if (std::memcmp(ap.data(), bp.data(), run) != 0) {
                return false;
            }
            ap.remove_prefix(run);
            bp.remove_prefix(run);
        }
    }

  private:
    explicit WindowText(std::array<std::string_view, 3> pieces) noexcept : pieces_(pieces) {}

    std::array<std::string_view, 3> pieces_;
};

// Whether `text` is the text of the window with `class_` and `title`.
inline bool is_window_text(std::string_view text, std::string_view class_,
                           std::string_view title) noexcept {
    return same_text(WindowText::shown(text), WindowText::of(class_, title));
}

}  // namespace tessaly::search
