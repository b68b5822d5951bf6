#pragma once
// Where in a reply reading stopped. The document reader that reads a reply
// keeps no places, so a refused reply is walked once more, over the same
// bytes, to find the place it was refused at: the value a broken rule is
// about, or the first thing that is not JSON. Only refused replies take
// this road.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/exchange/error.hpp"

namespace tessaly::compositor::detail {

// One step from a value to one inside it: the element at `index` of an
// array, or the `occurrence`-th member (from 1) named `key` of an object.
struct PathStep {
    std::string_view key;
    std::size_t index = 0;
    std::size_t occurrence = 1;
};

// A value of the reply, from its top-level array down.
using ReplyPath = std::vector<PathStep>;

// JsonParse for `message` about the byte at `offset` of `reply` (the reply's
// end when past it). The detail ends in the 1-based line and column, in bytes.
CompositorError json_parse_error(std::string_view reply, std::size_t offset, std::string message);

// Where the value at `path` starts in `reply`, which must be well-formed
// JSON; the reply's end when it is not there. `reply` is followed by
// simdjson's padding.
std::size_t place_of(std::string_view reply, const ReplyPath& path);

// What the walk over a reply the document reader refused found.
struct FirstFault {
    // Where it is, and simdjson's words for it or the reply's own fault.
    std::size_t offset = 0;
    std::string message;
    // Numbers that RFC 8259 writes but no 64-bit value holds (a 30-digit
    // integer, 1e400) were met and rewritten as strings of their length in
    // `reply`: the reply may read now.
    bool rewrote_numbers = false;
};

// Walks `reply` (padded, and writable: see FirstFault) value by value up to
// the first thing that is not JSON. `refusal` is the document reader's
// words, used where the walk finds nothing it can place.
FirstFault first_fault(char* reply, std::size_t size, std::string_view refusal);

}  // namespace tessaly::compositor::detail
