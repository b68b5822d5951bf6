// Arbitrary bytes as a compositor's window-list reply, read in both shapes
// releases write: the reader must answer a list or JsonParse, and never
// crash, hang or leak. The newer shape only relaxes the older one, so a list
// the older shape accepts must be read to the same records in the newer.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compositor/window_list.hpp"

namespace {

using tessaly::compositor::CompositorErrorKind;
using tessaly::compositor::WindowRecord;
using tessaly::compositor::WindowSchema;

// The records of an accepted list; traps on a failure that is not a placed JsonParse.
bool read(std::string_view reply, WindowSchema schema, std::vector<WindowRecord>& records) {
    auto windows = tessaly::compositor::parse_window_list(reply, schema);
    if (!windows.ok()) {
        if (windows.error().kind != CompositorErrorKind::JsonParse ||
            windows.error().line == 0 || windows.error().column == 0) {
            __builtin_trap();
        }
        return false;
    }
    while (auto w = windows.value().next()) {
        records.push_back(std::move(*w));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    std::vector<WindowRecord> specified;
    std::vector<WindowRecord> current;
    const bool specified_ok = read(reply, WindowSchema::Specified, specified);
    const bool current_ok = read(reply, WindowSchema::Current, current);
    if (specified_ok && (!current_ok || current != specified)) {
        __builtin_trap();
    }
    return 0;
}
