#pragma once
// The configuration directory a launcher gives the plugin when none is named.

#include <string>

namespace tessaly::cli {

// $XDG_CONFIG_HOME/tessaly, or ~/.config/tessaly when that is unset or
// empty; "." when HOME is not set either.
std::string default_config_dir();

}  // namespace tessaly::cli
