#pragma once
// The generated window-list replies every benchmark reads, so that parsing,
// the bare exchange and whole searches are measured over the same bytes.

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

}  // namespace tessaly::bench
