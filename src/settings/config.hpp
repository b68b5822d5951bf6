#pragma once
// The plugin's settings record, read from "tessaly.ron" at start-up.

#include <string>

namespace tessaly::settings {

struct Config {
    std::string prefix;  // default: empty
};

}  // namespace tessaly::settings
