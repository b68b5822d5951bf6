#pragma once
// Where desktop entries live: "applications/" under $XDG_DATA_HOME, then under
// each of $XDG_DATA_DIRS, in that order, as freedesktop.org's base
// directory rules name them.

#include <string>
#include <vector>

namespace tessaly::desktop {

// The directories from the three variables' values (null when unset). An
// unset or empty XDG_DATA_HOME is $HOME/.local/share, an unset or empty
// XDG_DATA_DIRS is /usr/local/share:/usr/share; a relative path in either
// is ignored, as those rules ask, and a directory named twice is
// read once, at its first place.
std::vector<std::string> application_dirs(const char* data_home, const char* data_dirs,
                                          const char* home);

// The same from the process environment.
std::vector<std::string> application_dirs_from_environment();

}  // namespace tessaly::desktop
