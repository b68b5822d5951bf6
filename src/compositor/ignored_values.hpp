#pragma once
// Values under keys nobody reads. They are skipped, but checked all the way
// down: the list is refused unless the whole reply is well-formed JSON.

#include <simdjson.h>

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "compositor/read_failure.hpp"
#include "core/cancel.hpp"

namespace tessaly::compositor {

// RFC 8259 number grammar. Numbers nobody reads are only checked, never
// converted, so a well-formed number of any size or precision is accepted.
bool is_json_number(std::string_view s) noexcept;

// Checks values nobody reads, reporting the first fault to `failure`.
class IgnoredValues {
  public:
    // `cancel`, when raised, stops a long walk part way.
    explicit IgnoredValues(ReadFailure& failure, const CancelSignal* cancel = nullptr) noexcept
        : failure_(failure), cancel_(cancel) {}

    // Checks `v`, however deeply it nests, and leaves the document's reader
    // behind it.
    bool skip(simdjson::ondemand::value& v);

  private:
    // One open container of the walk. A frame costs a few words, so the stack
    // stays a small multiple of the bytes it walks.
    using Frame = std::variant<simdjson::ondemand::array_iterator,
                               simdjson::ondemand::object_iterator>;

    bool walk(simdjson::ondemand::value& v);
    bool enter(simdjson::ondemand::value& v);
    bool next_child(Frame& frame, simdjson::ondemand::value& out, bool& more);
    static void advance(Frame& frame) noexcept;

    ReadFailure& failure_;
    const CancelSignal* cancel_;
    // Kept from one value to the next, so walking costs no allocation once grown.
    std::vector<Frame> stack_;
};

// The document's reader checks that the list is closed by the reply's last
// token before it reads anything, so it cannot say where things went wrong. A
// plain bracket count over the text can: either the list closes early and
// something follows it, or the text ends inside the list. Always false.
bool diagnose_unbalanced(std::string_view reply, ReadFailure& failure);

}  // namespace tessaly::compositor
