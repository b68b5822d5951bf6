/*
 * Keeps the rows of recent searches in a ring of lists behind one lock, so that a row's id and
 * text hash lead back to a window address. Storing a list overwrites the oldest slot and then
 * trims by total row count; a lookup walks from the newest list back and stops at the first that
 * holds the row.
 */
#include "search/row_memory.hpp"

#include <charconv>
#include <utility>

#include "compositor/focus/focus.hpp"
#include "core/fork_held_locks.hpp"

namespace tessaly::search {

std::optional<std::uint64_t> address_value(std::string_view address) noexcept {
    if (!compositor::is_hex_address(address)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const char* end = address.data() + address.size();
    // Parsing starts past "0x", which from_chars does not accept in base 16.
    const auto [at, error] = std::from_chars(address.data() + 2, end, value, 16);
    if (error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

RowMemory::RowMemory() noexcept {
    hold_across_fork(lock_);
}

RowMemory::~RowMemory() {
    // Runs before the members are destroyed, so the mutex still exists here.
    stop_holding_across_fork(lock_);
}

void RowMemory::remember(std::vector<RememberedRow> rows) noexcept {
    if (rows.size() > MOST_ROWS) {
        // Shrinking frees nothing and allocates nothing.
        rows.resize(MOST_ROWS);
    }
    // The lists that make room leave under the lock and are freed after it.
    std::array<std::vector<RememberedRow>, LISTS> leaving;
    {
        const std::lock_guard<std::mutex> held(lock_);
        newest_ = (newest_ + 1) % LISTS;
        leaving[0].swap(lists_[newest_]);
        lists_[newest_].swap(rows);
        std::size_t kept = 0;
        // Dropped lists still count in `kept`, so every list older than the first dropped one goes
        // too: with 40000, 30000 and 10 rows, the sums 70000 and 70010 both pass 65536. Age 0
        // never does, so leaving[0] is not swapped twice.
        for (std::size_t age = 0; age < LISTS; ++age) {
            // Adding LISTS keeps the unsigned index from wrapping: newest_ 1 at age 3 gives slot
            // 6.
            std::vector<RememberedRow>& list = lists_[(newest_ + LISTS - age) % LISTS];
            kept += list.size();
            if (kept > MOST_ROWS) {
                leaving[age].swap(list);
            }
        }
    }
}

std::optional<std::uint64_t> RowMemory::address_of(std::uint64_t id,
                                                   std::uint64_t text_hash) const noexcept {
    const std::lock_guard<std::mutex> held(lock_);
    for (std::size_t age = 0; age < LISTS; ++age) {
        std::optional<std::uint64_t> found;
        for (const RememberedRow& row : lists_[(newest_ + LISTS - age) % LISTS]) {
            if (row.id != id || row.text_hash != text_hash) {
                continue;
            }
            // An ambiguous row ends the search, so an older, possibly outdated list never decides
            // it.
            if (found && *found != row.address) {
                return std::nullopt;
            }
            found = row.address;
        }
        if (found) {
            return found;
        }
    }
    return std::nullopt;
}

RowMemory& row_memory() {
    static RowMemory* const memory = new RowMemory;
    return *memory;
}

}  // namespace tessaly::search
