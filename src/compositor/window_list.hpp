#pragma once
// The compositor's windows ("clients"), read from its JSON reply: strictly
// at the specified place, for what the plugin uses at today's
// (window_schema.hpp).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compositor/deadline.hpp"
#include "compositor/error.hpp"
#include "compositor/failure_report.hpp"
#include "compositor/window_reader.hpp"
#include "compositor/window_record.hpp"
#include "compositor/window_schema.hpp"
#include "compositor/window_view.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// The reply with simdjson's padding behind it, shared by the lists that
// borrow their text from it.
struct PaddedReply {
    // Whatever holds the bytes: they stay where they are while it lives.
    std::shared_ptr<const void> owner;
    // The reply followed by at least simdjson::SIMDJSON_PADDING readable bytes.
    const char* data = nullptr;
    // How many of them are the reply, and how many are readable in all.
    std::size_t size = 0;
    std::size_t capacity = 0;
    // Whether the bytes are pages mapped for the reply alone, which may be
    // given back to the system a run at a time.
    bool own_pages = false;

    std::string_view text() const noexcept { return {data, size}; }
};

// Pads `reply` in place: when its buffer already has the room behind it, as
// the exchange leaves it, nothing is copied.
PaddedReply pad_reply(std::string reply);

// The windows of one reply in reply order, read once front to back. The list
// keeps the reply alive and its windows borrow their text from it.
class WindowList {
  public:
    WindowList() = default;
    WindowList(PaddedReply reply, BorrowedWindows windows) noexcept
        : reply_(std::move(reply)), windows_(std::move(windows)) {}

    // The record at the read position, then advances; none at the end, for good.
    // The record is an independent copy: it does not depend on the list.
    std::optional<WindowRecord> next();

    // The same walk without copying: the window at the read position as the
    // list holds it, then advances; null at the end, for good. The window and
    // its text stay valid while the list lives.
    const WindowView* next_view() noexcept;

    // Gives back to the system the reply's whole pages that hold bytes of
    // `text` alone: a text of one of this list's windows that nobody reads
    // where it lies again. Nothing when the reply's pages are not its own or
    // `text` lies elsewhere (decoded from escapes).
    void give_back(std::string_view text) noexcept;

    // Points `window`'s title at `home`, the same bytes kept elsewhere for as
    // long as the list is read, as before its title's pages are given back.
    void move_title(const WindowView& window, std::string_view home) noexcept;

    // A window's "grouped" addresses.
    std::span<const std::string_view> grouped(const WindowView& window) const noexcept;

    std::size_t size() const noexcept { return windows_.windows.size(); }

    // Read in today's shape: the windows left out for lacking a needed field,
    // and that field's name for the first of them.
    std::size_t left_out() const noexcept { return windows_.left_out; }
    std::string_view first_left_out_field() const noexcept {
        return windows_.first_left_out_field;
    }

  private:
    PaddedReply reply_;
    BorrowedWindows windows_;
    std::size_t position_ = 0;
};

// Reads a padded reply as the window list, in `schema`'s way. Classic checks
// its UTF-8 on the way: a reply that is not UTF-8 fails with InvalidUtf8,
// carrying the reply and the offset of its first invalid sequence, whatever
// else is wrong with it. Current mends bytes that are not UTF-8 inside
// strings (utf8_mend.hpp), and the list then keeps the mended copy. Any other
// broken rule fails with JsonParse. Pure: no I/O, nothing on standard error.
Result<WindowList, CompositorError> read_window_list(
    PaddedReply reply, WindowSchema schema = WindowSchema::Classic);

// Reads `reply` as the window list in `schema`'s way. Pure: no I/O and
// nothing on standard error. Any broken rule fails the whole list with
// JsonParse, whose detail names the rule and the line and column where
// reading stopped; so does text that Classic finds not UTF-8. The list keeps
// its own padded copy of the reply.
Result<WindowList, CompositorError> parse_window_list(
    std::string_view reply, WindowSchema schema = WindowSchema::Classic);

// Whether a reply read strictly, and refused, is today's all the same: its
// windows carry "fullscreenClient", which only releases from v0.42 write.
// Such a reply reached /tmp through a runtime directory that is /tmp, or a
// link the user made there.
bool is_todays_reply(std::string_view reply) noexcept;

// Asks the compositor for its windows ("j/clients") wherever its socket is
// found, within `deadline`, and reads the reply in the way of the releases
// that serve that place (window_schema.hpp); a refused reply from /tmp that
// is_todays_reply() is read once more in today's way. Every failure, and a
// list that left windows out, is reported as failure_report.hpp says. Once
// `cancel` is raised the exchange is abandoned at once.
Result<WindowList, CompositorError> fetch_window_list(const Deadline& deadline,
                                                      FailureReport words,
                                                      const CancelSignal* cancel = nullptr);

// fetch_window_list within one exchange bound, its failures written.
Result<WindowList, CompositorError> fetch_window_list();

}  // namespace tessaly::compositor
