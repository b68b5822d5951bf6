#pragma once
// What the simulated compositor answers to one request.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "compositor-sim/simulator.hpp"

namespace tessaly::sim::detail {

// The behaviour connections are served by, with what its window list says
// about which windows exist, worked out once: a large list is neither copied
// nor parsed per connection.
struct Script {
    Behaviour behaviour;
    std::set<std::int64_t> pids;
    // Numeric values, so "0x00ab" names the window listed as "0xab", as the
    // compositor reads them.
    std::set<std::uint64_t> addresses;
};

std::shared_ptr<const Script> make_script(Behaviour behaviour);

// The reply to `request`: a view into `script`, into `storage` (for replies
// made up for this request) or into static text.
std::string_view answer(const Script& script, std::string_view request, std::string& storage);

}  // namespace tessaly::sim::detail
