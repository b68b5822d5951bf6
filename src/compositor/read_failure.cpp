/*
 * Turns a pointer into the reply into an offset, line and column, and holds the resulting error
 * until take() moves it out. Both fail() and take() go through fail_at(), which leaves an error
 * already recorded as it is.
 */
#include "compositor/read_failure.hpp"

#include <algorithm>

#include "core/fatal.hpp"

namespace tessaly::compositor {

CompositorError json_parse_error(std::string_view reply, std::size_t offset,
                                 std::string message) {
    offset = std::min(offset, reply.size());
    const std::string_view before = reply.substr(0, offset);
    CompositorError e;
    e.kind = CompositorErrorKind::JsonParse;
    e.offset = offset;
    e.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    e.column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    e.detail = std::move(message) + " at line " + std::to_string(e.line) + " column " +
               std::to_string(e.column);
    return e;
}

bool ReadFailure::fail(simdjson::error_code e, const char* at, std::string_view context) {
    // Running out of memory says nothing about the reply, so it never becomes a JsonParse error.
    if (e == simdjson::MEMALLOC) {
        fatal("out of memory reading the window list");
    }
    std::string message = simdjson::error_message(e);
    if (!context.empty()) {
        message = std::string(context) + ": " + message;
    }
    return fail_at(std::move(message), at != nullptr ? at : location());
}

bool ReadFailure::fail_at(std::string message, const char* at) {
    if (!error_) {
        const char* begin = reply_.data();
        const char* end = begin + reply_.size();
        // A pointer outside the reply, such as one into its padding, is placed at the end.
        const std::size_t offset =
            at >= begin && at <= end ? static_cast<std::size_t>(at - begin) : reply_.size();
        error_ = json_parse_error(reply_, offset, std::move(message));
    }
    return false;
}

const char* ReadFailure::location() const {
    const char* at = nullptr;
    if (doc_.current_location().get(at) != simdjson::SUCCESS || at == nullptr) {
        return reply_.data() + reply_.size();
    }
    return at;
}

CompositorError ReadFailure::take() {
    if (!error_) {
        fail_at("reading stopped", location());
    }
    CompositorError e = std::move(*error_);
    // A moved-from optional still holds a value: without the reset, failed() would stay true and
    // fail_at() would drop the next failure.
    error_.reset();
    return e;
}

}  // namespace tessaly::compositor
