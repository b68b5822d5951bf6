#pragma once
// The plugin libraries built beside this benchmark binary (in ../lib), loaded
// through the reference host as a launcher loads them.

#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>
#include <utility>

#include "host.hpp"

namespace tessaly::bench {

// ../lib/`file` beside this binary, or empty when its own path cannot be read.
inline std::string library_beside(std::string_view file) {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return {};
    }
    const std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/')) + "/../lib/" + std::string(file);
}

// A host for ../lib/`file`, kept for the whole run; null when it does not load.
inline const host::Host* load_beside(std::string_view file) {
    auto loaded = host::Host::load(library_beside(file));
    return loaded ? new host::Host(std::move(loaded.value())) : nullptr;
}

// libtessaly.so, loaded at the first call and shared by every benchmark.
inline const host::Host* plugin() {
    static const host::Host* host = load_beside("libtessaly.so");
    return host;
}

}  // namespace tessaly::bench
