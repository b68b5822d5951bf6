#pragma once
// The compositor's windows ("clients"), read from its JSON reply: strictly
// at the specified place, for what the plugin uses at today's
// (window_schema.hpp).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "compositor/exchange/deadline.hpp"
#include "compositor/exchange/error.hpp"
#include "compositor/exchange/failure_report.hpp"
#include "compositor/windows/reply_reader.hpp"
#include "compositor/windows/window_record.hpp"
#include "compositor/windows/window_schema.hpp"
#include "compositor/windows/window_view.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// The windows of one reply in reply order, read once front to back. The list
// keeps the reader that read them, whose document holds their text.
class WindowList {
  public:
    WindowList() = default;
    WindowList(std::shared_ptr<ReaderLease> reader, std::size_t left_out,
               std::string_view first_left_out_field) noexcept
        : reader_(std::move(reader)),
          left_out_(left_out),
          first_left_out_field_(first_left_out_field) {}

    // The record at the read position, then advances; none at the end, for good.
    // The record is an independent copy: it does not depend on the list.
    std::optional<WindowRecord> next();

    // The same walk without copying: the window at the read position as the
    // list holds it, then advances; null at the end, for good. The window and
    // its text stay valid while the list lives.
    const WindowView* next_view() noexcept;

    // A window's "grouped" addresses.
    std::span<const std::string_view> grouped(const WindowView& window) const noexcept;

    std::size_t size() const noexcept;

    // Read in today's shape: the windows left out for lacking a needed field,
    // and that field's name for the first of them.
    std::size_t left_out() const noexcept { return left_out_; }
    std::string_view first_left_out_field() const noexcept { return first_left_out_field_; }

  private:
    std::shared_ptr<ReaderLease> reader_;
    std::size_t position_ = 0;
    std::size_t left_out_ = 0;
    std::string_view first_left_out_field_;
};

// Reads `reply` as the window list in `schema`'s way. Pure: no I/O and
// nothing on standard error. Classic refuses a reply that is not UTF-8 with
// InvalidUtf8, carrying the reply and the offset of its first invalid
// sequence, whatever else is wrong with it; Current mends strings that are
// not UTF-8 (utf8_mend.hpp). Any other broken rule fails the whole list with
// JsonParse, whose detail names the rule and the line and column where
// reading stopped.
Result<WindowList, CompositorError> parse_window_list(std::string_view reply,
                                                      WindowSchema schema = WindowSchema::Classic);

// Reads the reply received into `reader` for a socket at `location`: in the
// way of the releases that serve that place (window_schema.hpp), except that
// a reply from /tmp the strict reading refuses is today's all the same when
// its windows carry a key only today's releases write, and is then read in
// today's way. Pure, as parse_window_list. Once `cancel` is raised, reading
// stops within a window and fails with SocketIo (operation cancelled).
Result<WindowList, CompositorError> read_received(std::shared_ptr<ReaderLease> reader,
                                                  SocketLocation location,
                                                  const CancelSignal* cancel = nullptr);

// Asks the compositor for its windows ("j/clients") wherever its socket is
// found, within `deadline`, and reads the reply as read_received() does.
// Every failure, and a list that left windows out, is reported as
// failure_report.hpp says. Once `cancel` is raised the request is abandoned
// at once.
Result<WindowList, CompositorError> fetch_window_list(const Deadline& deadline, FailureReport words,
                                                      const CancelSignal* cancel = nullptr);

// fetch_window_list within one exchange bound, its failures written.
Result<WindowList, CompositorError> fetch_window_list();

}  // namespace tessaly::compositor
