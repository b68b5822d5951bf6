// Arbitrary bytes as a compositor's window-list reply: the reader must answer
// a list or JsonParse, and never crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compositor/window_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    auto windows = tessaly::compositor::parse_window_list(reply);
    if (windows.ok()) {
        while (auto w = windows.value().next()) {
            // Every field was read; walking them catches records left half-built.
            volatile std::size_t sink = w->title.size() + w->class_.size() + w->grouped.size();
            (void)sink;
        }
    } else if (windows.error().kind != tessaly::compositor::CompositorErrorKind::JsonParse ||
               windows.error().line == 0 || windows.error().column == 0) {
        __builtin_trap();
    }
    return 0;
}
