#pragma once
// The window-list reader over bytes that already carry simdjson's padding.

#include <cstddef>
#include <vector>

#include "compositor/error.hpp"
#include "compositor/window_record.hpp"
#include "compositor/window_schema.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// The records of the reply, read in `schema`'s shape, in reply order, or the
// JsonParse failure.
// `capacity` bytes starting at `data` are readable; the reply is the first `size`.
// At least simdjson::SIMDJSON_PADDING bytes must lie beyond the reply.
Result<std::vector<WindowRecord>, CompositorError> parse_padded_window_list(
    const char* data, std::size_t size, std::size_t capacity,
    WindowSchema schema = WindowSchema::Specified);

}  // namespace tessaly::compositor
