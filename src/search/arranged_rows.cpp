#include "search/arranged_rows.hpp"

#include <cstdint>

#include "core/fatal.hpp"

namespace tessaly::search {

void ArrangedRows::keep(const std::vector<bool>& kept) {
    if (!noting_) {
        return;
    }
    if (places_.size() != kept.size()) {
        fatal("the rows kept and their noted places differ in number");
    }
    std::size_t written = 0;
    for (std::size_t k = 0; k < places_.size(); ++k) {
        if (kept[k]) {
            places_[written++] = places_[k];
        }
    }
    places_.resize(written);
}

void ArrangedRows::arrange(boundary::AbiVec<boundary::Match>& rows) const {
    if (!noting_ || rows.length < 2) {
        return;
    }
    if (places_.size() != rows.length) {
        fatal("the rows and their noted places differ in number");
    }
    // Rows are plain records: moving one is copying its bytes, and each ends
    // up in exactly one place, so every value keeps exactly one owner.
    const std::vector<boundary::Match> made(rows.buffer, rows.buffer + rows.length);
    const std::vector<std::uint32_t> order = row_order(places_, settings_, typed_);
    for (std::size_t k = 0; k < order.size(); ++k) {
        rows.buffer[k] = made[order[k]];
    }
}

}  // namespace tessaly::search
