/*
 * Packs copies end to end in the newest block, abandoning its spare bytes when a text does not
 * fit.
 */
#include "compositor/text_arena.hpp"

#include <algorithm>
#include <cstring>

namespace tessaly::compositor {

std::string_view TextArena::keep(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() > left_) {
        // A 5000-byte text gets a block of exactly 5000, so the next one starts another.
        const std::size_t bytes = std::max(BLOCK_BYTES, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        free_ = blocks_.back().get();
        left_ = bytes;
    }
    char* at = free_;
    std::memcpy(at, text.data(), text.size());
    free_ += text.size();
    left_ -= text.size();
    return {at, text.size()};
}

}  // namespace tessaly::compositor
