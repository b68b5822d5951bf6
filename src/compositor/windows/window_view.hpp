#pragma once
// A window as the window list holds it: its text borrowed, not copied. Each
// text is a view into the reply the list keeps alive, or, for text written
// with escapes, into the list's decoded copy of it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaly::compositor {

struct WorkspaceView {
    // 0 when the window's workspace has no usable "id" (today's releases write
    // a named workspace without one); `has_id` tells such a 0 from workspace 0.
    std::int32_t id = 0;
    std::string_view name;
    bool has_id = false;
};

// The fields of WindowRecord, in the same order, then what the record does
// not hold. A reply from the runtime directory is read only for what the rows
// and the focus use (address, class, title, pid, workspace, focus history);
// every other field keeps its default there.
struct WindowView {
    std::string_view address;
    std::array<std::int16_t, 2> at{};
    std::array<std::int16_t, 2> size{};
    WorkspaceView workspace;
    bool floating = false;
    bool fullscreen = false;
    std::int8_t fullscreen_mode = 0;
    std::int64_t monitor = 0;
    std::string_view initial_class;
    std::string_view class_;
    std::string_view initial_title;
    std::string_view title;
    std::int32_t pid = 0;
    bool xwayland = false;
    bool pinned = false;
    // "grouped": this window's run in the list's table of addresses.
    std::uint32_t grouped_first = 0;
    std::uint32_t grouped_count = 0;
    bool mapped = false;
    std::optional<std::string_view> swallowing;
    // "focusHistoryID" when it is there and an integer (0 the focused window,
    // then the order of earlier focus), in either shape; none otherwise.
    std::optional<std::int64_t> focus_history_id;
};

}  // namespace tessaly::compositor
