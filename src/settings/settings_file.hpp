#pragma once
// Locating and reading "tessaly.ron".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::settings {

// The directory text exactly as given, then "/tessaly.ron": nothing trimmed,
// so "dir/" gives "dir//tessaly.ron" and "" gives "/tessaly.ron".
std::string settings_path(std::string_view config_dir);

// The most a settings file may hold. A settings record is a few lines; the
// bound keeps a huge or sparse file from costing more than this much memory.
inline constexpr std::size_t MAX_SETTINGS_BYTES = std::size_t{1} << 20;

// The whole content of the regular file at `path`, or nothing when it is
// missing, unreadable, not a regular file, or longer than MAX_SETTINGS_BYTES
// (found by reading at most one byte more, whatever size the file reports).
// Anything else that could sit at the path (a pipe, a device) is refused
// before a byte is read, since reading one could block the init job or never
// end.
// When `trouble` is given, a file not read leaves there why, in a few words
// ("No such file or directory", "not a regular file").
std::optional<std::string> read_settings_file(const std::string& path,
                                              std::string* trouble = nullptr);

}  // namespace tessaly::settings
