#pragma once
// A settings file for one test and the rows of the search that follows the
// plugin's init with it: what every test of the row settings through the real
// plugin starts from.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "host.hpp"
#include "support/plugin_host.hpp"

namespace tessaly::host::testing_support {

// Writes tessaly.ron with `prefix: ""` and `fields` into a fresh directory.
class SettingsFile {
  public:
    explicit SettingsFile(const std::string& fields) : dir_("tessaly-row-settings") {
        std::ofstream(dir_.path() + "/tessaly.ron")
            << "Config(\n    prefix: \"\",\n    " << fields << "\n)\n";
    }
    const std::string& dir() const { return dir_.path(); }

  private:
    ConfigDir dir_;
};

// The rows of one search started right after init: the plugin lets the init
// job store the settings before the search uses them.
inline std::vector<Row> rows_after_init(const Host& host, const std::string& dir,
                                        const std::string& typed) {
    host.init(dir);
    auto rows = host.query(typed, std::chrono::seconds(10));
    if (!rows) {
        ADD_FAILURE() << rows.error();
        return {};
    }
    return rows.value();
}

}  // namespace tessaly::host::testing_support
