#include "search/row_id.hpp"

#include <bit>

namespace tessaly::search {

SameTextOrdinals::SameTextOrdinals(std::size_t windows)
    // At most half full, so a probe ends after a slot or two.
    : slots_(std::bit_ceil(2 * windows + 2)) {
    windows_.reserve(windows);
    previous_.reserve(windows);
}

SameTextOrdinals::Slot& SameTextOrdinals::slot_of(std::int32_t pid) noexcept {
    const std::size_t mask = slots_.size() - 1;
    // Fibonacci hashing spreads pids that differ in their low bits only.
    std::size_t at = static_cast<std::size_t>(static_cast<std::uint32_t>(pid) * 0x9e3779b9u) & mask;
    while (slots_[at].latest != NONE && slots_[at].pid != pid) {
        at = (at + 1) & mask;
    }
    return slots_[at];
}

std::uint32_t SameTextOrdinals::note(const compositor::WindowView& window, bool wanted) {
    if (windows_.size() * 2 + 2 > slots_.size()) {
        // More windows than announced: start over with room for twice as many.
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.latest != NONE) {
                slot_of(s.pid) = s;
            }
        }
    }
    Slot& slot = slot_of(window.pid);
    const std::uint32_t earlier = slot.latest;
    windows_.push_back(&window);
    previous_.push_back(earlier);
    slot = Slot{window.pid, static_cast<std::uint32_t>(windows_.size())};
    std::uint32_t ordinal = 0;
    for (std::uint32_t at = wanted ? earlier : NONE; at != NONE; at = previous_[at - 1]) {
        const compositor::WindowView& other = *windows_[at - 1];
        ordinal += other.class_ == window.class_ && other.title == window.title;
    }
    return ordinal;
}

}  // namespace tessaly::search
