#pragma once
// The plugin libraries built beside this benchmark binary (in ../lib), loaded
// through the reference host as a launcher loads them, and one keystroke's
// worker peak measured through it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "heap_count.hpp"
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

// The same for a benchmark, which fails, saying so, when it does not load.
inline const host::Host* plugin(benchmark::State& state) {
    const host::Host* host = plugin();
    if (host == nullptr) {
        state.SkipWithError("cannot load ../lib/libtessaly.so");
    }
    return host;
}

// Each iteration types "fire" once and keeps the heap peak of the one worker
// it starts; the counters give it whole and per byte of a `reply_bytes` reply.
// The host must have searched once already, so pools are warm.
inline void count_worker_peak(benchmark::State& state, const host::Host& host,
                              std::size_t reply_bytes) {
    std::int64_t peak = 0;
    for (auto _ : state) {
        count_new_threads(true);
        auto found = host.query("fire", std::chrono::seconds(30));
        count_new_threads(false);
        if (!found) {
            state.SkipWithError(found.error().c_str());
            return;
        }
        peak = new_threads_peak(1);
    }
    const auto reply = static_cast<double>(reply_bytes);
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["reply_bytes"] = reply;
    state.counters["peak_per_reply"] = static_cast<double>(peak) / reply;
}

}  // namespace tessaly::bench
