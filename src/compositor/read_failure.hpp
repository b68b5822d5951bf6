#pragma once
// Where reading the window list stopped, and why. The first broken rule wins:
// it becomes the JsonParse error, placed by line and column in the reply.

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compositor/error.hpp"

namespace tessaly::compositor {

// JsonParse for `message` about the byte at `offset` of `reply` (the reply's
// end when past it). The detail ends in the 1-based line and column, in bytes.
CompositorError json_parse_error(std::string_view reply, std::size_t offset,
                                 std::string message);

// Collects the failure of one read of `reply`. Every way to fail returns false,
// so a reader step can end with `return failure.fail(...)`. Failures are rare:
// their messages are put together out of line, so the readers on the hot path
// carry no string temporaries of their own.
class ReadFailure {
  public:
    ReadFailure(std::string_view reply, simdjson::ondemand::document& doc) noexcept
        : reply_(reply), doc_(doc) {}

    // `at` points into the reply; null means where the document's reader stands.
    [[gnu::cold, gnu::noinline]] bool fail(simdjson::error_code e, const char* at = nullptr,
                                           std::string_view context = {});
    [[gnu::cold, gnu::noinline]] bool fail_at(std::string message, const char* at);

    template <class... Parts>
    [[gnu::cold, gnu::noinline]] bool fail_text(const char* at, const Parts&... parts) {
        std::string message;
        (append(message, parts), ...);
        return fail_at(std::move(message), at);
    }

    // simdjson's own message for `e`, after a context put together from `parts`.
    template <class... Parts>
    [[gnu::cold, gnu::noinline]] bool fail_code(simdjson::error_code e, const char* at,
                                                const Parts&... parts) {
        std::string context;
        (append(context, parts), ...);
        return fail(e, at, context);
    }

    // Reading stopped because nobody wants the list any more: `why` is the
    // failure, whatever the reply holds.
    [[gnu::cold, gnu::noinline]] bool abandon(CompositorError why) {
        error_ = std::move(why);
        return false;
    }

    bool failed() const noexcept { return error_.has_value(); }

    // Where the document's reader stands: the reply's end once it is through.
    const char* location() const;

    // The failure, or "reading stopped" where the reader stands if none was
    // recorded. Leaves nothing behind.
    CompositorError take();

  private:
    static void append(std::string& s, std::string_view part) { s += part; }
    static void append(std::string& s, std::size_t number) { s += std::to_string(number); }

    std::string_view reply_;
    simdjson::ondemand::document& doc_;
    std::optional<CompositorError> error_;
};

}  // namespace tessaly::compositor
