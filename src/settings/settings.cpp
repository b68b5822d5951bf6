#include "settings/settings.hpp"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/fatal.hpp"
#include "desktop/application_dirs.hpp"
#include "desktop/entry_files.hpp"
#include "settings/config_reader.hpp"
#include "settings/settings_file.hpp"

namespace tessaly::settings {

Config init(std::string_view config_dir) {
    try {
        const std::optional<std::string> text = read_settings_file(settings_path(config_dir));
        if (!text)
            return Config{};
        Result<ReadConfig, ParseError> parsed = parse_config(*text);
        if (!parsed)
            return Config{};
        // A row field given a word it does not take is the one mistake worth
        // a word: the rest of the file is applied, and without this line the
        // user would see only that the setting did nothing.
        for (const RowField* refused : parsed.value().refused)
            write_stderr(refusal_line(*refused));
        Config& config = parsed.value().config;
        // The desktop entries are read here, once, so that no keystroke
        // ever waits on the file system for an icon.
        if (config.rows.icons == Icons::Desktop) {
            config.rows.desktop_icons = std::make_shared<const desktop::IconNames>(
                desktop::read_icon_names(desktop::application_dirs_from_environment()));
        }
        return std::move(config);
    } catch (const std::bad_alloc&) {
        // Only an exhausted heap gets here; every trouble with the file
        // itself has already become the default Config.
        fatal("out of memory while reading the settings file");
    }
}

}  // namespace tessaly::settings
