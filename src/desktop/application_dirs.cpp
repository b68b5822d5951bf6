/*
 * Turns three environment values into an ordered list of absolute paths. Each candidate goes
 * through add, which filters and appends it, so the order of the calls is the order of precedence.
 */
#include "desktop/application_dirs.hpp"

#include <stdlib.h>

#include <algorithm>
#include <string_view>

namespace tessaly::desktop {

namespace {

constexpr std::string_view DEFAULT_DATA_DIRS = "/usr/local/share:/usr/share";

bool is_set(const char* value) {
    return value != nullptr && *value != '\0';
}

// Trailing slashes go first, so "/usr/share/" and "/usr/share" count as one directory; the size
// test keeps a lone "/", which becomes "/applications".
void add(std::vector<std::string>& dirs, std::string_view base) {
    while (base.size() > 1 && base.back() == '/') {
        base.remove_suffix(1);
    }
    if (base.empty() || base.front() != '/') {
        return;
    }
    std::string dir(base);
    if (dir != "/") {
        dir += '/';
    }
    dir += "applications";
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
        dirs.push_back(std::move(dir));
    }
}

}  // namespace

std::vector<std::string> application_dirs(const char* data_home, const char* data_dirs,
                                          const char* home) {
    std::vector<std::string> dirs;
    // A relative data_home falls through to the default under home, as an unset one does.
    if (is_set(data_home) && data_home[0] == '/') {
        add(dirs, data_home);
    } else if (is_set(home)) {
        add(dirs, std::string(home) + "/.local/share");
    }
    std::string_view list = is_set(data_dirs) ? std::string_view(data_dirs) : DEFAULT_DATA_DIRS;
    while (!list.empty()) {
        const std::size_t colon = std::min(list.find(':'), list.size());
        add(dirs, list.substr(0, colon));
        // After the last item colon equals list.size(), so the inner min keeps remove_prefix
        // within bounds.
        list.remove_prefix(std::min(colon + 1, list.size()));
    }
    return dirs;
}

std::vector<std::string> application_dirs_from_environment() {
    return application_dirs(::getenv("XDG_DATA_HOME"), ::getenv("XDG_DATA_DIRS"), ::getenv("HOME"));
}

}  // namespace tessaly::desktop
