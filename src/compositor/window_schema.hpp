#pragma once
// The two shapes in which compositor releases write a window. Releases that
// serve the /tmp socket write "fullscreen" as true or false beside a required
// "fullscreenMode"; releases that serve the runtime-directory socket write
// "fullscreen" as an integer (0 none, 1 maximized, 2 fullscreen, 3 both) and
// may leave "fullscreenMode" out. Which shape applies follows the place that
// answered.

#include "compositor/discovery.hpp"

namespace tessaly::compositor {

enum class WindowSchema {
    // "fullscreen" true or false; "fullscreenMode" required.
    Classic,
    // "fullscreen" true, false or a signed 8-bit integer; "fullscreenMode"
    // optional. An integer v gives fullscreen v != 0 and fullscreenMode v,
    // unless "fullscreenMode" is there too.
    Current,
};

constexpr WindowSchema schema_at(SocketLocation location) noexcept {
    return location == SocketLocation::Current ? WindowSchema::Current : WindowSchema::Classic;
}

}  // namespace tessaly::compositor
