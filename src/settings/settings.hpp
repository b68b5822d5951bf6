#pragma once
// The plugin's own settings function: reads "tessaly.ron" from the host's
// configuration directory. Called once by the init job, under the state slot's
// write lock.

#include <string_view>

#include "settings/config.hpp"

namespace tessaly::settings {

// `config_dir` is the directory text exactly as the host gave it. Never fails:
// any trouble with the file gives the default Config, and nothing is written
// anywhere. The one exception is a row field whose value is none of the words
// it takes: it keeps its default, the rest of the file is applied, and one
// line on standard error names the field and its words (refusal_line).
// Under `icons: Desktop` it also reads the desktop entries of the
// application directories (desktop/entry_files.hpp) into the row settings.
Config init(std::string_view config_dir);

}  // namespace tessaly::settings
