#include "check_config.hpp"

#include <cstddef>

#include "settings/config_reader.hpp"
#include "settings/row_fields.hpp"
#include "settings/settings_file.hpp"
#include "terminal_text.hpp"

namespace tessaly::host {
namespace {

constexpr std::string_view DEFAULTS =
    "the plugin gives the defaults: an empty prefix and every row setting at its default\n";

// A line longer than this is not shown: it would only wrap the report.
constexpr std::size_t SHOWN_LINE = 160;

struct Place {
    std::size_t line = 1;    // from 1
    std::size_t column = 1;  // from 1, in characters
    std::string_view text;   // the whole line, without its end
};

// The bytes before `offset` are valid UTF-8 (a failure names the first bad
// byte), so columns count characters by their lead bytes.
Place place_of(std::string_view text, std::size_t offset) {
    Place place;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++place.line;
            line_start = i + 1;
        }
    }
    for (std::size_t i = line_start; i < offset && i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++place.column;
        }
    }
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) {
        line_end = text.size();
    }
    place.text = text.substr(line_start, line_end - line_start);
    return place;
}

std::string at(const std::string& path, const Place& place) {
    return path + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

// The line and a caret under the column. Each character a terminal would
// act on (a control, a byte that is not UTF-8) is shown as '?', one column
// as it was one character, so the file cannot steer the terminal and the
// caret stays under its place.
std::string excerpt(const Place& place) {
    if (place.text.size() > SHOWN_LINE) {
        return {};
    }
    std::string shown;
    std::size_t indent = 0;
    for (std::size_t i = 0; i < place.text.size();) {
        char32_t c = 0;
        const std::size_t length = utf8_sequence_at(place.text, i, c);
        const bool plain = length > 0 && c >= 0x20 && c != 0x7F && !is_hidden_control(c);
        if (plain) {
            shown.append(place.text.substr(i, length));
        } else {
            shown += c == '\t' ? ' ' : '?';
        }
        i += length > 0 ? length : 1;
        if (i <= place.text.size() && indent + 1 < place.column) {
            ++indent;
        }
    }
    return "    " + shown + "\n    " + std::string(indent, ' ') + "^\n";
}

std::string known_fields() {
    std::string names = "prefix";
    for (const settings::RowField& field : settings::row_fields()) {
        names += ", ";
        names += field.name;
    }
    return names;
}

}  // namespace

ConfigCheck check_config(std::string_view config_dir) {
    const std::string path = settings::settings_path(config_dir);
    std::string trouble;
    const std::optional<std::string> text = settings::read_settings_file(path, &trouble);
    if (!text) {
        return {1, path + ": " + trouble + "\n" + std::string(DEFAULTS)};
    }
    const auto read = settings::read_config(*text);
    if (!read) {
        const Place place = place_of(*text, read.error().offset);
        return {1, at(path, place) + read.error().reason + "\n" + excerpt(place) +
                       std::string(DEFAULTS)};
    }
    const settings::ReadConfig& config = read.value();
    std::string report = path + ": the plugin applies\n";
    report += "  prefix: \"" + escape_for_terminal(config.config.prefix) + "\"\n";
    for (const settings::AppliedField& applied : config.applied) {
        report += "  " + std::string(applied.field->name) + ": " +
                  std::string(applied.field->words[applied.word]) + "\n";
    }
    if (config.applied.empty()) {
        report += "  (no row setting: every one at its default)\n";
    }
    // The plugin's own line for each, as it writes it at start-up.
    for (const settings::RowField* refused : config.refused) {
        report += settings::refusal_line(*refused);
    }
    for (const settings::IgnoredField& ignored : config.ignored) {
        report += at(path, place_of(*text, ignored.offset)) + escape_for_terminal(ignored.name) +
                  " is no setting, and is read past (the settings: " + known_fields() + ")\n";
    }
    return {config.refused.empty() ? 0 : 1, report};
}

}  // namespace tessaly::host
