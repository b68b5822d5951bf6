/*
 * Reads the text in one pass: each line is trimmed, then taken as a comment, a group header or a
 * key. Lines that fit none of these are skipped rather than failing the entry. Values are decoded
 * as they are stored, and the icon is checked as UTF-8 at the end, on its decoded bytes.
 */
#include "desktop/desktop_entry.hpp"

#include "core/utf8.hpp"

namespace tessaly::desktop {

namespace {

constexpr std::string_view MAIN_GROUP = "[Desktop Entry]";

std::string_view trimmed(std::string_view text) {
    // Counting '\r' as blank lets files with CRLF line ends match the group header and keys.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Stepping i here consumes the escaped character too, so two backslashes and an "s" give a
        // backslash and "s", not a space.
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // Not an escape the format has: kept as written.
                out += '\\';
                out += value[i];
                break;
        }
    }
    return out;
}

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
    DesktopEntry entry;
    bool found = false;
    bool in_main = false;
    // Flags rather than empty strings mark a key as seen: "Icon=" followed by "Icon=foot" leaves
    // the icon empty.
    bool icon_seen = false;
    bool class_seen = false;
    bool hidden_seen = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            in_main = line == MAIN_GROUP;
            found = found || in_main;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_main || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        // Trimming comes before decoding, so a blank written as "\s" at either end survives.
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Icon" && !icon_seen) {
            icon_seen = true;
            entry.icon = unescaped(value);
        } else if (key == "StartupWMClass" && !class_seen) {
            class_seen = true;
            entry.startup_wm_class = unescaped(value);
        } else if (key == "Hidden" && !hidden_seen) {
            hidden_seen = true;
            entry.hidden = value == "true";
        }
    }
    if (!found) {
        return std::nullopt;
    }
    // The entry is still returned; IconNames::add passes over one whose icon is empty.
    if (!is_valid_utf8(entry.icon)) {
        entry.icon.clear();
    }
    return entry;
}

}  // namespace tessaly::desktop
