#pragma once
// What a desktop entry (a ".desktop" file, in freedesktop.org's desktop
// entry format) says about a window's icon: its Icon= and StartupWMClass=
// keys in the [Desktop Entry] group, and whether Hidden=true deletes it.

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::desktop {

struct DesktopEntry {
    std::string icon;
    std::string startup_wm_class;
    // Hidden=true: the entry counts as deleted, though it still hides an
    // entry of the same name in a directory read after its own.
    bool hidden = false;
};

// The entry that `text`, a whole file, holds; none when it has no
// [Desktop Entry] group. Keys of other groups (actions) and localised keys
// (Icon[de]) are not the entry's own; a key written twice counts once, as
// first written. Values lose the blanks around them, and their escapes (a
// backslash before s, n, t, r or another backslash) are decoded. An icon that
// is not UTF-8 is left out.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

}  // namespace tessaly::desktop
