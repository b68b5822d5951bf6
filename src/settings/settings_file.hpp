#pragma once
// Locating and reading "tessaly.ron".

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::settings {

// The directory text exactly as given, then "/tessaly.ron": nothing trimmed,
// so "dir/" gives "dir//tessaly.ron" and "" gives "/tessaly.ron".
std::string settings_path(std::string_view config_dir);

// The whole content of the regular file at `path`, or nothing when it is
// missing, unreadable or not a regular file. Anything else that could sit at
// the path (a pipe, a device) is refused before a byte is read, since
// reading one could block the init job or never end.
std::optional<std::string> read_settings_file(const std::string& path);

}  // namespace tessaly::settings
