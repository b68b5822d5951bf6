// Arbitrary bytes as a desktop entry file: the reader must answer with an
// entry or none, never crash or read past the text; an icon it gives is
// valid UTF-8, and the table built from the entry gives a class either that
// icon or the class itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.hpp"
#include "desktop/desktop_entry.hpp"
#include "desktop/icon_names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaly::desktop;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entry = parse_desktop_entry(text);
    if (!entry)
        return 0;
    if (!tessaly::is_valid_utf8(entry->icon))
        std::abort();
    // The entry's file name and a class to look up, both from the input.
    const std::string name = std::string(text.substr(0, 12)) + ".desktop";
    IconNames icons;
    icons.add(name, *entry);
    icons.finish();
    for (const std::string_view class_ :
         {std::string_view(entry->startup_wm_class), text.substr(0, 12), text.substr(size / 2)}) {
        const std::string_view icon = icons.icon_for(class_);
        if (icon != class_ && (icon != entry->icon || entry->hidden))
            std::abort();
    }
    return 0;
}
