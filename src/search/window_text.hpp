#pragma once
// A window's text as the search scores and shows it: its class, ": " and its
// title, nothing trimmed or escaped. The selection handler finds a row's
// window again by the same text, so both read this one rule.

#include <string_view>

namespace tessaly::search {

inline constexpr std::string_view SEPARATOR = ": ";

// Whether `text` is exactly the text of the window with `class_` and `title`,
// compared piece by piece instead of built.
inline bool is_window_text(std::string_view text, std::string_view class_,
                           std::string_view title) noexcept {
    return text.size() == class_.size() + SEPARATOR.size() + title.size() &&
           text.starts_with(class_) && text.substr(class_.size()).starts_with(SEPARATOR) &&
           text.ends_with(title);
}

}  // namespace tessaly::search
