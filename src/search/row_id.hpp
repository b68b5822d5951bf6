#pragma once
// A row's id: how the selection finds the row's window again. It carries the
// window's pid widened with its sign, and, in the upper half, which of the
// windows of that pid with the same "class: title" it is. The first of them
// (ordinal 0) has exactly the pid widened, so a row that the pid and text
// alone tell apart keeps the id it always had; the others, which two
// terminal windows both titled "~" need, differ only above bit 31.

#include <cstdint>
#include <vector>

#include "compositor/windows/window_view.hpp"

namespace tessaly::search {

// The sign-extended pid XOR (ordinal << 32).
constexpr std::uint64_t row_id(std::int32_t pid, std::uint32_t ordinal = 0) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(pid)) ^
           (static_cast<std::uint64_t>(ordinal) << 32);
}

// What the selection reads back from an id: the pid as the compositor names
// processes (the low 32 bits, unsigned) and the ordinal (the high half, with
// the sign extension of a negative pid taken off again).
struct RowKey {
    std::uint32_t pid = 0;
    std::uint32_t ordinal = 0;
};

constexpr RowKey row_key(std::uint64_t id) noexcept {
    const auto pid = static_cast<std::uint32_t>(id);
    const auto high = static_cast<std::uint32_t>(id >> 32);
    const bool negative = static_cast<std::int32_t>(pid) < 0;
    return RowKey{pid, negative ? high ^ 0xffffffffu : high};
}

// Counts, window by window in compositor order, the earlier windows of the
// same pid with the same text (same_text). Every window of the list is
// noted, so the count does not depend on which windows become rows. One
// count per pid and text, found by the text's hash: a process with
// thousands of windows costs what as many processes do.
class SameTextOrdinals {
  public:
    // For a list of about `windows` windows; more grow the table.
    explicit SameTextOrdinals(std::size_t windows);

    // Notes `window`, which must outlive this counter, and returns its
    // ordinal among the windows noted so far.
    std::uint32_t note(const compositor::WindowView& window);

  private:
    struct Slot {
        // The first window of that pid and text; null: a free slot.
        const compositor::WindowView* first = nullptr;
        std::uint64_t key = 0;
        std::uint32_t count = 0;
    };

    Slot& slot_of(const compositor::WindowView& window, std::uint64_t key) noexcept;
    void grow();

    // Open addressing keeps one search free of an allocation per window.
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace tessaly::search
