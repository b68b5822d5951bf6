#pragma once
// The compositor's windows ("clients"), read strictly from its JSON reply.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/error.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

struct WorkspaceRef {
    std::int32_t id = 0;
    std::string name;

    bool operator==(const WorkspaceRef&) const = default;
};

// One window, its fields in the order of the compositor's keys.
struct WindowRecord {
    std::string address;                    // "address", kept exactly as sent
    std::array<std::int16_t, 2> at{};       // "at"
    std::array<std::int16_t, 2> size{};     // "size"
    WorkspaceRef workspace;                 // "workspace"
    bool floating = false;                  // "floating"
    bool fullscreen = false;                // "fullscreen"
    std::int8_t fullscreen_mode = 0;        // "fullscreenMode"
    std::int64_t monitor = 0;               // "monitor"
    std::string initial_class;              // "initialClass"
    std::string class_;                     // "class"
    std::string initial_title;              // "initialTitle"
    std::string title;                      // "title"
    std::int32_t pid = 0;                   // "pid"
    bool xwayland = false;                  // "xwayland"
    bool pinned = false;                    // "pinned"
    std::vector<std::string> grouped;       // "grouped": addresses
    bool mapped = false;                    // "mapped"
    std::optional<std::string> swallowing;  // "swallowing": null or absent gives none

    bool operator==(const WindowRecord&) const = default;
};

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

// Deepest nesting of arrays and objects the reader follows, the outer list
// included; deeper input fails with JsonParse instead of growing without bound.
inline constexpr std::size_t MAX_NESTING = 4096;

}  // namespace tessaly::compositor
