#pragma once
// The command line of tessaly-pick, kept apart from main() so it can be tested.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tessaly::pick {

struct Options {
    bool help = false;                  // print help_text() and exit 0
    bool version = false;               // print version_text() and exit 0
    std::optional<std::string> plugin;  // absent: beside the executable
    std::optional<std::string> config;  // absent: default_config_dir()
    std::optional<std::string> log;     // absent: hold the plugin's lines until the end
    std::string query;                  // the typed text to start with (UTF-8)
    unsigned height = 12;               // most rows shown at once
    bool print_result = false;          // print the selection's result word
};

// `args` excludes the program name. The error text names the offending argument.
Result<Options, std::string> parse_options(const std::vector<std::string_view>& args);

std::string help_text();
// "tessaly-pick <version>" and a newline.
std::string version_text();

// $XDG_CONFIG_HOME/tessaly, else $HOME/.config/tessaly, else ".".
std::string default_config_dir();

}  // namespace tessaly::pick
