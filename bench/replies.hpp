#pragma once
// The generated window-list replies every benchmark reads, so that parsing,
// the bare exchange, whole searches and selections are measured over the same
// bytes, and the simulator that serves them.

#include <stdlib.h>

#include <cstddef>
#include <map>
#include <string>

#include "compositor-sim/simulator.hpp"

namespace tessaly::bench {

inline constexpr std::uint64_t REPLY_SEED = 2024;

// `n` realistic windows as the compositor prints them; made once per n.
inline const std::string& clients_reply(std::size_t n) {
    static std::map<std::size_t, std::string> replies;
    auto it = replies.find(n);
    if (it == replies.end()) {
        it = replies.emplace(n, sim::generate_clients_json(n, REPLY_SEED)).first;
    }
    return it->second;
}

// A simulator serving `n` generated windows, with the plugin pointed at it.
// Only this thread's benchmark runs, and each search ends before the next
// starts, so no search reads the environment while it changes.
struct Served {
    explicit Served(std::size_t n) : sim(options(n)) {
        auto started = sim.start();
        if (!started) {
            failure = started.error();
            return;
        }
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
    }
    ~Served() { ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE"); }

    static tessaly::sim::SimulatorOptions options(std::size_t n) {
        tessaly::sim::SimulatorOptions o;
        o.behaviour.clients_json = clients_reply(n);
        return o;
    }

    tessaly::sim::Simulator sim;
    std::string failure;
};

}  // namespace tessaly::bench
