// `icons: Desktop` through the real plugin: the rows' icons come from the
// desktop entries of the application directories the environment names,
// read at init; everything else about the rows stays as it was.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "settings_file.hpp"
#include "support/plugin_host.hpp"
#include "support/rows_shown.hpp"
#include "support/windows.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;
using namespace search::testing_windows;

const std::vector<Window>& session() {
    static const std::vector<Window> windows = {
        {"org.wezfurlong.wezterm", "~", 100},
        {"jetbrains-idea", "Main.java", 200},
        {"Code", "main.cpp - Visual Studio Code", 300},
        {"steam_app_570", "Dota 2", 400},
        {"firefox", "Mozilla Firefox", 500},
    };
    return windows;
}

void write_entry(const std::string& dir, const std::string& name, const std::string& body) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + name) << "[Desktop Entry]\nType=Application\n" << body;
}

std::vector<Row> with_icons(std::vector<Row> rows, const std::vector<std::string>& icons) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k].icon = icons[k];
    }
    return rows;
}

// The user's own entry overrides the system's; a class that no entry names
// keeps itself as its icon.
TEST(DesktopIcons, RowsTakeTheirIconsFromTheEntries) {
    const ConfigDir data("tessaly-data");
    const std::string home_apps = data.path() + "/home/.local/share/applications";
    const std::string system_apps = data.path() + "/usr/share/applications";
    write_entry(system_apps, "org.wezfurlong.wezterm.desktop", "Icon=org.wezfurlong.wezterm\n");
    write_entry(system_apps, "jetbrains-idea.desktop",
                "StartupWMClass=jetbrains-idea\nIcon=intellij-idea-ultimate\n");
    write_entry(system_apps, "code.desktop", "StartupWMClass=Code\nIcon=vscode\n");
    write_entry(home_apps, "code.desktop", "StartupWMClass=Code\nIcon=my-code\n");
    write_entry(home_apps, "steam_app_570.desktop", "Icon=steam_icon_570\n");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", (data.path() + "/home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (data.path() + "/usr/share").c_str(), 1);

    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(session()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const SettingsFile by_class("icons: Class");
    const std::vector<Row> plain = rows_after_init(host, by_class.dir(), "");
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain[2].icon, "Code");

    const SettingsFile desktop("icons: Desktop");
    EXPECT_EQ(rows_shown(rows_after_init(host, desktop.dir(), "")),
              rows_shown(with_icons(plain, {"org.wezfurlong.wezterm", "intellij-idea-ultimate",
                                            "my-code", "steam_icon_570", "firefox"})));
    // Read once, at init: an entry written afterwards changes nothing until
    // the settings are read again.
    write_entry(home_apps, "firefox.desktop", "Icon=firefox-esr\n");
    auto later = host.query("fire", std::chrono::seconds(10));
    ASSERT_TRUE(later) << later.error();
    ASSERT_EQ(later.value().size(), 1u);
    EXPECT_EQ(later.value()[0].icon, "firefox");
    EXPECT_EQ(rows_after_init(host, desktop.dir(), "fire").at(0).icon, "firefox-esr");
}

}  // namespace
}  // namespace tessaly::host
