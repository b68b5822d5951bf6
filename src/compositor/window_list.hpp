#pragma once
// The compositor's windows ("clients"), read strictly from its JSON reply.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "compositor/discovery.hpp"
#include "compositor/error.hpp"
#include "compositor/window_record.hpp"
#include "compositor/window_schema.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// The windows of one reply in reply order, read once front to back.
class WindowList {
  public:
    WindowList() = default;
    explicit WindowList(std::vector<WindowRecord> records) : records_(std::move(records)) {}

    // The record at the read position, then advances; none at the end, for good.
    // The record is handed over whole: it does not depend on the list.
    std::optional<WindowRecord> next();

    std::size_t size() const noexcept { return records_.size(); }

  private:
    std::vector<WindowRecord> records_;
    std::size_t position_ = 0;
};

// Reads `reply` as the window list in `schema`'s shape. Pure: no I/O and
// nothing on standard error. Any broken rule fails the whole list with
// JsonParse, whose detail names the rule and the line and column where
// reading stopped.
Result<WindowList, CompositorError> parse_window_list(
    std::string_view reply, WindowSchema schema = WindowSchema::Specified);

// Asks the compositor for its windows ("j/clients") wherever its socket is
// found, within `deadline`, and reads the reply in the shape of the release
// that serves that place (window_schema.hpp). With `words` Written, a
// failed signature lookup writes its words and a failed exchange writes
// exchange_failure_line(error) to standard error; a refused list writes
// nothing here. With `words` Silent, nothing is written at all. Once `cancel`
// is raised the exchange is abandoned at once, and silently.
Result<WindowList, CompositorError> fetch_window_list(const Deadline& deadline,
                                                      FailureReport words,
                                                      const CancelSignal* cancel = nullptr);

// fetch_window_list within one exchange bound, its failures written.
Result<WindowList, CompositorError> fetch_window_list();

// "A error occured while parsing the output from the hypr socket: ", the
// error's debug rendering and a newline: how a failed window-list request is
// reported.
std::string exchange_failure_line(const CompositorError& error);

}  // namespace tessaly::compositor
