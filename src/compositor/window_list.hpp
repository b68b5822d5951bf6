#pragma once
// The compositor's windows ("clients"), read strictly from its JSON reply.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "compositor/error.hpp"
#include "compositor/window_record.hpp"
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

// Reads `reply` as the window list. Pure: no I/O and nothing on standard error.
// Any broken rule fails the whole list with JsonParse, whose detail names the
// rule and the line and column where reading stopped.
Result<WindowList, CompositorError> parse_window_list(std::string_view reply);

// Asks the compositor for its windows ("j/clients") and reads the reply.
// A failed exchange writes "A error occured while parsing the output from the
// hypr socket: " and the error's debug rendering to standard error.
Result<WindowList, CompositorError> fetch_window_list();

}  // namespace tessaly::compositor
