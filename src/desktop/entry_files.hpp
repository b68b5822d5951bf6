#pragma once
// Reading the desktop entries of the application directories into the icon
// table, once, at start-up: bounded, so that a directory of many or huge
// files costs the init job a known amount of work and memory at most, and a
// file that is not a regular file (a FIFO, a device) is never read.

#include <cstddef>
#include <string>
#include <vector>

#include "desktop/icon_names.hpp"

namespace tessaly::desktop {

// An entry longer than this is skipped: a real one is a few kilobytes.
inline constexpr std::size_t MAX_ENTRY_BYTES = std::size_t{64} << 10;
// The most entry files read in all, over every directory.
inline constexpr std::size_t MAX_ENTRY_FILES = 10000;

// The entries named "*.desktop" directly in each directory, in the order of
// `dirs` and, within one, of their names; an entry hides one of the same file
// name in a later directory. Missing or unreadable directories and files are
// passed over.
IconNames read_icon_names(const std::vector<std::string>& dirs);

}  // namespace tessaly::desktop
