#pragma once
// What every reading of a window-list reply shares, whatever it makes of the
// windows: the reply must be one JSON array, and nothing but whitespace may
// follow it.

#include <simdjson.h>

#include <algorithm>
#include <cstddef>

#include "compositor/error.hpp"
#include "compositor/ignored_values.hpp"
#include "compositor/plain_value.hpp"
#include "compositor/read_failure.hpp"
#include "compositor/socket_wait.hpp"
#include "compositor/window_reader.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor::detail {

// Starts reading the `size` bytes at `data` (`capacity` readable, padding
// included) as one array of windows into `list`. False, with the failure
// recorded, when the reply is anything else.
bool open_window_array(simdjson::ondemand::parser& parser, const char* data, std::size_t size,
                       std::size_t capacity, simdjson::ondemand::document& doc,
                       ReadFailure& failure, simdjson::ondemand::array& list);

// Once the array is read: true when only whitespace follows it.
bool nothing_after_list(simdjson::ondemand::document& doc, ReadFailure& failure);

// The walk over the windows of one reply, for a reader `Derived` that reads
// each window: read_window_object(object, window, at) and
// read_window_array(array, window, at) read one written either way (false
// once the reply is refused), and keeps(window) says whether a window read
// without a failure is listed.
template <class Derived>
class ListReading {
  public:
    // Once `cancel` is raised, reading stops within a window, or within a few
    // thousand steps of a value nobody reads.
    ListReading(const char* data, std::size_t size, const CancelSignal* cancel) noexcept
        : data_(data),
          size_(size),
          cancel_(cancel),
          failure_({data, size}, doc_),
          ignored_(failure_, cancel),
          escapes_(data, size) {}

    Result<BorrowedWindows, CompositorError> run(simdjson::ondemand::parser& parser,
                                                 std::size_t capacity) {
        if (read_list(parser, capacity)) {
            return std::move(out_);
        }
        // Given up, the list's fault is nobody's concern, whatever it was.
        if (is_raised(cancel_)) {
            return Err{cancelled()};
        }
        return Err{failure_.take()};
    }

  protected:
    const char* data_;
    std::size_t size_;
    const CancelSignal* cancel_;
    simdjson::ondemand::document doc_;
    ReadFailure failure_;
    IgnoredValues ignored_;
    EscapeCursor escapes_;
    BorrowedWindows out_;

  private:
    Derived& self() noexcept { return static_cast<Derived&>(*this); }

    bool read_list(simdjson::ondemand::parser& parser, std::size_t capacity) {
        simdjson::ondemand::array list;
        if (!open_window_array(parser, data_, size_, capacity, doc_, failure_, list)) {
            return false;
        }
        // A compositor window takes some 700 to 1000 bytes of text, so this
        // is room enough for any list but one of tiny windows (which costs a
        // reallocation). A large block is mapped for itself, and what the
        // list leaves unwritten costs nothing, so guessing high is cheap.
        out_.windows.reserve(size_ / 512 + 1);
        for (auto element : list) {
            // Checked window by window: reading a large list takes a while,
            // and a search given up has no use for the rest.
            if (is_raised(cancel_)) {
                return failure_.abandon(cancelled());
            }
            if (auto e = element.error()) {
                return failure_.fail(e);
            }
            out_.windows.emplace_back();
            if (!read_window(element.value_unsafe(), out_.windows.back())) {
                return false;
            }
            if (!self().keeps(out_.windows.back())) {
                out_.windows.pop_back();
            }
        }
        return nothing_after_list(doc_, failure_);
    }

    bool read_window(simdjson::ondemand::value& v, WindowView& w) {
        namespace od = simdjson::ondemand;
        const char* at = v.raw_json_token().data();
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return failure_.fail(e, at);
        }
        if (type == od::json_type::object) {
            od::object object;
            if (auto e = v.get_object().get(object)) {
                return failure_.fail(e, at);
            }
            return self().read_window_object(object, w, at);
        }
        if (type == od::json_type::array) {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, at);
            }
            return self().read_window_array(array, w, at);
        }
        return failure_.fail_at("a window must be an object or an array of 18 values", at);
    }
};

}  // namespace tessaly::compositor::detail
