#include "search/row_id.hpp"

#include <bit>

#include "search/window_text.hpp"

namespace tessaly::search {

namespace {

// The slot key of a pid and a text hash; kept whole, so most texts that
// differ are told apart without reading them.
std::uint64_t key_of(std::int32_t pid, std::uint64_t text_hash) noexcept {
    return text_hash ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) *
                        0x9e3779b97f4a7c15u);
}

WindowText text_of(const compositor::WindowView& window) noexcept {
    return WindowText::of(window.class_, window.title);
}

}  // namespace

SameTextOrdinals::SameTextOrdinals(std::size_t windows)
    // At most half full, so a probe ends after a slot or two.
    : slots_(std::bit_ceil(2 * windows + 2)) {}

SameTextOrdinals::Slot& SameTextOrdinals::slot_of(const compositor::WindowView& window,
                                                  std::uint64_t key) noexcept {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(key) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.first == nullptr ||
            (slot.key == key && slot.first->pid == window.pid &&
             same_text(text_of(*slot.first), text_of(window)))) {
            return slot;
        }
    }
}

void SameTextOrdinals::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.first != nullptr) {
            // Every slot in the old table holds a pid and text of its own.
            std::size_t at = static_cast<std::size_t>(s.key) & mask;
            while (slots_[at].first != nullptr) {
                at = (at + 1) & mask;
            }
            slots_[at] = s;
        }
    }
}

std::uint32_t SameTextOrdinals::note(const compositor::WindowView& window) {
    if (2 * used_ + 2 > slots_.size()) {
        grow();
    }
    const std::uint64_t key = key_of(window.pid, text_of(window).hash());
    Slot& slot = slot_of(window, key);
    if (slot.first == nullptr) {
        slot = Slot{&window, key, 0};
        ++used_;
    }
    return slot.count++;
}

}  // namespace tessaly::search
