#pragma once
// One compositor window as the window list hands it out, and its workspace.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace tessaly::compositor
