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
    std::int32_t id = 0;
    std::string_view name;
};

// The fields of WindowRecord, in the same order.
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
};

}  // namespace tessaly::compositor
