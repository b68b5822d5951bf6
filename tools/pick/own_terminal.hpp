#pragma once
// The picker's own terminal is a window too, and it is never the one to
// switch to: started from a key binding (kitty -e tessaly-pick), the window
// that would head the list is the one the picker is drawn in. Its process is
// the picker's parent, or, with a shell between them, an ancestor further up.

#include <cstdint>
#include <span>
#include <vector>

#include "kept_rows.hpp"

namespace tessaly::pick {

// The pids of this process's parent and of each process above it, up to but
// not counting init (pid 1), read from /proc; empty when /proc cannot be read.
std::vector<std::uint32_t> ancestor_pids();

// Whether `row` stands for a window of one of `ancestors`.
bool is_ancestors_window(const host::RowView& row, std::span<const std::uint32_t> ancestors);

}  // namespace tessaly::pick
