#pragma once
// A window class's icon name from the desktop entries: many classes are not
// icon names themselves (org.wezfurlong.wezterm, jetbrains-idea, Code), and
// the application's own entry says which icon is its. Built once, then only
// read, by any number of searches at once.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/desktop_entry.hpp"

namespace tessaly::desktop {

class IconNames {
  public:
    // Adds the entry read from the file `file_name` ("foot.desktop"). Entries
    // are added in the order of their directories' precedence: for each rule
    // below, the first entry added that meets it wins.
    void add(std::string_view file_name, const DesktopEntry& entry);

    // Sorts what was added, for icon_for. Called once, after the last add.
    void finish();

    // The icon of the entry whose StartupWMClass is `class_` exactly; else of
    // the one whose file name without ".desktop" is `class_` ignoring ASCII
    // case; else of the one whose file name's last dotted part is
    // (org.gnome.Nautilus for "nautilus"); otherwise `class_` itself.
    std::string_view icon_for(std::string_view class_) const;

    // How many entries added give an icon (not hidden, with an Icon=).
    std::size_t entries() const noexcept { return entries_; }

  private:
    using Table = std::vector<std::pair<std::string, std::string>>;
    static void sort_first_kept(Table& table);
    static const std::string* find(const Table& table, std::string_view key);

    Table by_wm_class_;
    Table by_file_name_;  // keys in lower case
    Table by_last_part_;  // keys in lower case
    std::size_t entries_ = 0;
};

}  // namespace tessaly::desktop
