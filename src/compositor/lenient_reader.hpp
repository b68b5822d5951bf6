#pragma once
// Today's replies, read for what the rows and the focus use (see
// window_schema.hpp for why).

#include <simdjson.h>

#include <cstddef>

#include "compositor/error.hpp"
#include "compositor/window_reader.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// The windows that carry "address", "class", "title" (strings) and "pid" (an
// integer that fits 32 bits), in reply order, with "workspace" and
// "focusHistoryID" where usable; the others are counted as left out. Every
// other key may be missing, repeated or hold any value. Fails with JsonParse
// only for a reply that is not one well-formed JSON array of windows
// (objects, or arrays of the record's values in order). Same padding rules as
// parse_padded_window_list, and the same `cancel` as there.
Result<BorrowedWindows, CompositorError> read_lenient_window_list(
    simdjson::ondemand::parser& parser, const char* data, std::size_t size, std::size_t capacity,
    const CancelSignal* cancel = nullptr, ReadWay way = ReadWay::TokensFirst);

}  // namespace tessaly::compositor
