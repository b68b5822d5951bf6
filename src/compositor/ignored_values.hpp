#pragma once
// Values under keys nobody reads. They are skipped, but checked all the way
// down: the list is refused unless the whole reply is well-formed JSON.

#include <simdjson.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "compositor/read_failure.hpp"

namespace tessaly::compositor {

// Deepest nesting of arrays and objects the reader follows, the outer list
// included; deeper input fails with JsonParse instead of growing without bound.
inline constexpr std::size_t MAX_NESTING = 4096;

// RFC 8259 number grammar. Numbers nobody reads are only checked, never
// converted, so a well-formed number of any size or precision is accepted.
bool is_json_number(std::string_view s) noexcept;

// Checks values nobody reads, reporting the first fault to `failure`.
class IgnoredValues {
  public:
    explicit IgnoredValues(ReadFailure& failure) noexcept : failure_(failure) {}

    // Checks `v` and leaves the document's reader behind it. `parent_depth` is
    // how deeply the value's parent nests, the outer list counting one.
    bool skip(simdjson::ondemand::value& v, std::size_t parent_depth);

  private:
    struct Frame {
        bool is_object = false;
        bool handed_out = false;
        simdjson::ondemand::array_iterator array_at;
        simdjson::ondemand::array_iterator array_end;
        simdjson::ondemand::object_iterator object_at;
        simdjson::ondemand::object_iterator object_end;
    };

    bool check_one(simdjson::ondemand::value& v, std::size_t parent_depth);
    bool next_child(simdjson::ondemand::value& out);

    ReadFailure& failure_;
    // Kept from one value to the next, so walking costs no allocation once grown.
    std::vector<Frame> stack_;
};

// The document's reader checks that the list is closed by the reply's last
// token before it reads anything, so it cannot say where things went wrong. A
// plain bracket count over the text can: either the list closes early and
// something follows it, or the text ends inside the list. Always false.
bool diagnose_unbalanced(std::string_view reply, ReadFailure& failure);

}  // namespace tessaly::compositor
