#pragma once
// The window-list reader over bytes that already carry simdjson's padding.

#include <cstddef>

#include "compositor/window_list.hpp"

namespace tessaly::compositor {

// `capacity` bytes starting at `data` are readable; the reply is the first `size`.
// At least simdjson::SIMDJSON_PADDING bytes must lie beyond the reply.
Result<WindowList, CompositorError> parse_padded_window_list(const char* data, std::size_t size,
                                                             std::size_t capacity);

}  // namespace tessaly::compositor
