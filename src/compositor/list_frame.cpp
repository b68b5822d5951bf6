/*
 * Frames the document reader's pass over a reply: one function starts the parser and takes the
 * top-level array, the other runs after the last window. Each records its fault in the ReadFailure
 * and returns false.
 */
#include "compositor/list_frame.hpp"

#include "compositor/ignored_values.hpp"

namespace tessaly::compositor::detail {

namespace od = simdjson::ondemand;

bool open_window_array(od::parser& parser, const char* data, std::size_t size,
                       std::size_t capacity, od::document& doc, ReadFailure& failure,
                       od::array& list) {
    if (auto e = parser.iterate(data, size, capacity).get(doc)) {
        return failure.fail(e, data);
    }
    if (auto e = doc.get_array().get(list)) {
        // simdjson found the array unclosed, so the whole text is examined to describe the fault.
        if (e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) {
            return diagnose_unbalanced({data, size}, failure);
        }
        return failure.fail(
            e, data, e == simdjson::INCORRECT_TYPE ? "the reply must be one array of windows" : "");
    }
    return true;
}

bool nothing_after_list(od::document& doc, ReadFailure& failure) {
    // The reader must stand at the end.
    const char* rest = nullptr;
    // With every token consumed simdjson answers OUT_OF_BOUNDS; a location means something follows
    // the list.
    if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
        return failure.fail_at("trailing characters after the window list", failure.location());
    }
    return true;
}

}  // namespace tessaly::compositor::detail
