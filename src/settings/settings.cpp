#include "settings/settings.hpp"

#include <string>

namespace tessaly::settings {

Config init(tessaly::boundary::AbiString config_dir) {
    std::string dir(reinterpret_cast<const char*>(config_dir.inner.buffer),
                    config_dir.inner.length);
    config_dir.inner.vtable->destructor(&config_dir.inner);
    (void)dir;
    return Config{};
}

}  // namespace tessaly::settings
