#pragma once
// The plugin's own settings function: reads "tessaly.ron" from the host's
// configuration directory. Called once by the init job, under the state slot's
// write lock.

#include <string_view>

#include "settings/config.hpp"

namespace tessaly::settings {

// `config_dir` is the directory text exactly as the host gave it. Never fails:
// any trouble with the file gives the default Config, and nothing is written
// anywhere.
Config init(std::string_view config_dir);

}  // namespace tessaly::settings
