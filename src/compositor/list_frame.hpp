#pragma once
// What every reading of a window-list reply shares, whatever it makes of the
// windows: the reply must be one JSON array, and nothing but whitespace may
// follow it.

#include <simdjson.h>

#include <cstddef>

#include "compositor/read_failure.hpp"

namespace tessaly::compositor::detail {

// Starts reading the `size` bytes at `data` (`capacity` readable, padding
// included) as one array of windows into `list`. False, with the failure
// recorded, when the reply is anything else.
bool open_window_array(simdjson::ondemand::parser& parser, const char* data, std::size_t size,
                       std::size_t capacity, simdjson::ondemand::document& doc,
                       ReadFailure& failure, simdjson::ondemand::array& list);

// Once the array is read: true when only whitespace follows it.
bool nothing_after_list(simdjson::ondemand::document& doc, ReadFailure& failure);

}  // namespace tessaly::compositor::detail
