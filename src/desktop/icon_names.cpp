/*
 * Maps window classes to icons through three tables of key and icon pairs. Calls to add append
 * rows, finish sorts them and drops repeated keys, and icon_for then tries the tables from the
 * strictest match to the loosest. The order matters: the binary search in find needs sorted keys.
 */
#include "desktop/icon_names.hpp"

#include <algorithm>

namespace tessaly::desktop {

namespace {

constexpr std::string_view SUFFIX = ".desktop";

// Changes only ASCII letters, whatever the locale; bytes of multibyte characters stay as they are.
std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

}  // namespace

void IconNames::add(std::string_view file_name, const DesktopEntry& entry) {
    // An entry turned away here adds no rows, so it cannot keep a later entry's icon from a key
    // they share.
    if (entry.hidden || entry.icon.empty()) {
        return;
    }
    ++entries_;
    if (!entry.startup_wm_class.empty()) {
        by_wm_class_.emplace_back(entry.startup_wm_class, entry.icon);
    }
    std::string_view stem = file_name;
    if (stem.ends_with(SUFFIX)) {
        stem.remove_suffix(SUFFIX.size());
    }
    if (stem.empty()) {
        return;
    }
    by_file_name_.emplace_back(lower_case(stem), entry.icon);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < stem.size()) {
        by_last_part_.emplace_back(lower_case(stem.substr(dot + 1)), entry.icon);
    }
}

void IconNames::sort_first_kept(Table& table) {
    // The sort must be stable: equal keys stay in the order added and unique keeps the first, so
    // "code" added with icon "a", then "b", keeps "a".
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    table.erase(std::unique(table.begin(), table.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                table.end());
    table.shrink_to_fit();
}

void IconNames::finish() {
    sort_first_kept(by_wm_class_);
    sort_first_kept(by_file_name_);
    sort_first_kept(by_last_part_);
}

const std::string* IconNames::find(const Table& table, std::string_view key) {
    const auto found = std::lower_bound(
        table.begin(), table.end(), key,
        [](const auto& entry, std::string_view k) { return std::string_view(entry.first) < k; });
    // lower_bound may stop at a greater key, hence the equality test.
    return found != table.end() && found->first == key ? &found->second : nullptr;
}

// The view returned points into a table or at the caller's own text, so it must not outlive
// either.
std::string_view IconNames::icon_for(std::string_view class_) const {
    if (class_.empty()) {
        return class_;
    }
    if (const std::string* icon = find(by_wm_class_, class_)) {
        return *icon;
    }
    const std::string folded = lower_case(class_);
    if (const std::string* icon = find(by_file_name_, folded)) {
        return *icon;
    }
    if (const std::string* icon = find(by_last_part_, folded)) {
        return *icon;
    }
    return class_;
}

}  // namespace tessaly::desktop
