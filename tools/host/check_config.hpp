#pragma once
// tessaly-host check-config: reads "tessaly.ron" from a configuration
// directory with the plugin's own settings reader and says what the plugin
// makes of it: why it gives the defaults (with the line and column of the
// trouble), or which fields it applies.

#include <string>
#include <string_view>

namespace tessaly::host {

struct ConfigCheck {
    // 0: the file is read and every row field it sets applies; 1: the plugin
    // gives the defaults, or a field keeps its default for a word it does
    // not take.
    int status;
    std::string report;  // for standard output
};

ConfigCheck check_config(std::string_view config_dir);

}  // namespace tessaly::host
