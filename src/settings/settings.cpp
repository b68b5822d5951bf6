#include "settings/settings.hpp"

#include <new>
#include <string>
#include <string_view>

#include "core/fatal.hpp"
#include "settings/config_reader.hpp"
#include "settings/settings_file.hpp"

namespace tessaly::settings {

Config init(std::string_view config_dir) {
    try {
        const std::optional<std::string> text = read_settings_file(settings_path(config_dir));
        if (!text)
            return Config{};
        Result<Config, ParseError> parsed = parse_config(*text);
        if (!parsed)
            return Config{};
        return std::move(parsed).value();
    } catch (const std::bad_alloc&) {
        // Only an exhausted heap gets here; every trouble with the file
        // itself has already become the default Config.
        fatal("out of memory while reading the settings file");
    }
}

}  // namespace tessaly::settings
