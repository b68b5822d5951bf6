#pragma once
// The plugin's own settings function: reads "tessaly.ron" from the host's
// configuration directory. Called once by the init job, under the state slot's
// write lock.

#include "boundary/records.hpp"
#include "settings/config.hpp"

namespace tessaly::settings {

// Takes ownership of `config_dir` and destroys it through its own table before
// returning, in every case. Never fails: any trouble with the file gives the
// default Config, and nothing is written anywhere.
Config init(tessaly::boundary::AbiString config_dir);

}  // namespace tessaly::settings
