/*
 * Reserves the row's whole size once, then fills it front to back, so the title's final place is
 * known before its bytes arrive.
 */
#include "search/long_row_text.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "boundary/vectors.hpp"
#include "search/window_text.hpp"

namespace tessaly::search {

namespace {

// Small beside a long title, large beside a system call.
constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;

// Never grows the buffer: the caller must have reserved room for `text`.
void append(boundary::AbiVec<uint8_t>& bytes, std::string_view text) noexcept {
    std::memcpy(bytes.buffer + bytes.length, text.data(), text.size());
    bytes.length += text.size();
}

}  // namespace

boundary::AbiString take_row_text(compositor::WindowList& windows,
                                  const compositor::WindowView& window) {
    const std::string_view title = window.title;
    boundary::Owned<boundary::AbiString> text(boundary::empty_string());
    boundary::AbiVec<uint8_t>& bytes = text.get().inner;
    boundary::grow_capacity_to(bytes, window.class_.size() + SEPARATOR.size() + title.size(),
                               boundary::GrowMode::exact);
    append(bytes, window.class_);
    append(bytes, SEPARATOR);
    // Covers bytes not yet written, so it is handed over only after the last piece; it stays valid
    // because no later append reallocates.
    const std::string_view home(reinterpret_cast<const char*>(bytes.buffer + bytes.length),
                                title.size());
    for (std::size_t copied = 0; copied < title.size();) {
        const std::size_t piece = std::min(PIECE_BYTES, title.size() - copied);
        append(bytes, title.substr(copied, piece));
        copied += piece;
        // Must precede the last give_back, which covers the whole title.
        if (copied == title.size()) {
            windows.move_title(window, home);
        }
        // Always a prefix from the title's start: 2.5 MiB gives back 1, 2, then 2.5 MiB.
        windows.give_back(title.substr(0, copied));
    }
    return text.release();
}

}  // namespace tessaly::search
