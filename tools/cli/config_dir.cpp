/*
 * Builds the path from the environment on every call, treating an empty variable as unset; nothing
 * checks that the directory exists.
 */
#include "cli/config_dir.hpp"

#include <cstdlib>

namespace tessaly::cli {

std::string default_config_dir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::string(xdg) + "/tessaly";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.config/tessaly";
    }
    return ".";
}

}  // namespace tessaly::cli
