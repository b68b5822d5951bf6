#pragma once
// Which window each row of the latest searches stood for. A row's id names
// a process and a place among its windows with the row's text; once the
// list changes (a window closes, a title changes under the user), that
// place may belong to another window. The search notes, for each row, the
// address of the window it showed, and the selection focuses that window
// while the compositor still lists it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaly::search {

// A row as the selection finds it again: its id and WindowText::hash() of
// the text it shows, its description (ids repeat within a list: a process's
// windows with different texts all carry ordinal 0), and its window's
// address.
struct RememberedRow {
    std::uint64_t id = 0;
    std::uint64_t text_hash = 0;
    std::uint64_t address = 0;
};

// The address the compositor wrote, as a number: "0x" and 1 to 16 hex
// digits (compositor::is_hex_address), none otherwise. Only such addresses
// are ever sent, so only they are remembered.
std::optional<std::uint64_t> address_value(std::string_view address) noexcept;

class RowMemory {
  public:
    // The latest result lists kept, and the most rows they keep together
    // (24 bytes each: 1.5 MiB); the newest list keeps its first MOST_ROWS
    // rows even alone.
    static constexpr std::size_t LISTS = 8;
    static constexpr std::size_t MOST_ROWS = std::size_t{1} << 16;

    RowMemory() noexcept;
    ~RowMemory();
    RowMemory(const RowMemory&) = delete;
    RowMemory& operator=(const RowMemory&) = delete;

    // Keeps `rows` as the newest list; the oldest lists make room.
    void remember(std::vector<RememberedRow> rows) noexcept;

    // The address that the newest list holding a row of `id` and
    // `text_hash` gave it; none when no list holds one, or when the newest
    // that does holds two such rows with different addresses.
    std::optional<std::uint64_t> address_of(std::uint64_t id,
                                            std::uint64_t text_hash) const noexcept;

  private:
    // Nothing is allocated or freed under it, and it is held across a fork.
    mutable std::mutex lock_;
    // A ring, lists_[newest_] the newest.
    std::array<std::vector<RememberedRow>, LISTS> lists_;
    std::size_t newest_ = 0;
};

// The plugin's one memory, shared by its searches and selections; never
// destroyed, as searches may still run when the host process exits.
RowMemory& row_memory();

}  // namespace tessaly::search
