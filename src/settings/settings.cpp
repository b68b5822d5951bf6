#include "settings/settings.hpp"

#include <new>
#include <string>
#include <string_view>

#include "core/fatal.hpp"
#include "settings/config_reader.hpp"
#include "settings/settings_file.hpp"

namespace tessaly::settings {

namespace {

// The host's directory string goes back through the host's own table exactly
// once: as soon as the path has been copied out of it, or while unwinding if
// something fatal happens first.
class HostStringRelease {
  public:
    explicit HostStringRelease(boundary::AbiString& text) noexcept : text_(text) {}
    HostStringRelease(const HostStringRelease&) = delete;
    HostStringRelease& operator=(const HostStringRelease&) = delete;
    ~HostStringRelease() { release(); }

    void release() noexcept {
        if (released_)
            return;
        released_ = true;
        text_.inner.vtable->destructor(&text_.inner);
    }

  private:
    boundary::AbiString& text_;
    bool released_ = false;
};

}  // namespace

Config init(boundary::AbiString config_dir) {
    HostStringRelease release(config_dir);
    try {
        const std::string path = settings_path(std::string_view(
            reinterpret_cast<const char*>(config_dir.inner.buffer), config_dir.inner.length));
        release.release();

        const std::optional<std::string> text = read_settings_file(path);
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
