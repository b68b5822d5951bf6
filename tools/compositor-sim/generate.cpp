#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compositor-sim/simulator.hpp"

namespace tessaly::sim {

namespace {

struct App {
    std::string_view class_;
    std::string_view initial_title;
    bool xwayland;
    std::vector<std::string_view> titles;
};

// A desktop's worth of programs; titles mix scripts, symbols and characters
// that need escaping, as real window titles do.
const std::vector<App>& apps() {
    static const std::vector<App> list = {
        {"firefox",
         "Mozilla Firefox",
         false,
         {"GitHub - tessaly/window-switcher — Mozilla Firefox",
          "Café Olé – Recettes faciles — Mozilla Firefox", "Новости дня — Mozilla Firefox",
          "YouTube — Mozilla Firefox"}},
        {"kitty", "kitty", false, {"~/src/tessaly: nvim", "htop", "ssh build@ci-02", "zsh"}},
        {"Alacritty", "Alacritty", false, {"cargo build --release", "~", "tmux a -t main"}},
        {"foot", "foot", false, {"journalctl -f", "python3 — REPL"}},
        {"code-url-handler",
         "Visual Studio Code",
         false,
         {"window_list.cpp - tessaly - Visual Studio Code", "README.md — notes — Code"}},
        {"org.telegram.desktop", "Telegram", false, {"Telegram (3)", "Ирина Петрова"}},
        {"thunar", "Thunar", false, {"Téléchargements - Thunar", "/home/user/Pictures - Thunar"}},
        {"discord", "Discord", true, {"#général | Les Amis - Discord", "Friends - Discord"}},
        {"steam", "Steam", true, {"Steam", "Friends List"}},
        {"jetbrains-idea", "IntelliJ IDEA", true, {"tessaly – window_list.cpp", "Welcome"}},
        {"mpv", "mpv", false, {"日本語の動画.mkv - mpv", "concert_2023.mp4 - mpv"}},
        {"org.pwmt.zathura",
         "zathura",
         false,
         {"Straße und Verkehr.pdf", "paper \"final\" v2.pdf"}},
        {"Spotify", "Spotify", true, {"Spotify Premium", "Sigur Rós – Hoppípolla"}},
        {"obsidian", "Obsidian", false, {"📝 Daily notes - Obsidian", "Ideas - vault - Obsidian"}},
        {"libreoffice-writer",
         "LibreOffice",
         false,
         {"Отчёт за квартал.odt - LibreOffice Writer", "Untitled 1 - LibreOffice Writer"}},
        {"org.gnome.Nautilus", "Files", false, {"C:\\backup\\old", "Home"}},
        {"", "", false, {""}},
        {"pavucontrol", "Volume Control", false, {"Volume Control"}},
        {"com.github.wwmm.easyeffects", "Easy Effects", false, {"Easy Effects\tpresets"}},
        {"chromium", "Chromium", false, {"新しいタブ - Chromium", "صفحة جديدة - Chromium"}},
    };
    return list;
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string hex_address(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Disjoint ranges per window keep pids unique whatever the seed.
std::int32_t pid_of(std::size_t i, std::mt19937_64& rng) {
    return static_cast<std::int32_t>(1200 + i * 7 + rng() % 7);
}

}  // namespace

std::vector<std::int32_t> generated_pids(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed ^ 0x9e3779b97f4a7c15ull);
    std::vector<std::int32_t> pids;
    for (std::size_t i = 0; i < n; ++i) {
        pids.push_back(pid_of(i, rng));
    }
    return pids;
}

std::string generate_clients_json(std::size_t n, std::uint64_t seed) {
    if (n == 0) {
        return "[]";
    }
    std::mt19937_64 rng(seed);
    const std::vector<std::int32_t> pids = generated_pids(n, seed);
    const auto& list = apps();
    const std::uint64_t base = 0x55d4c8000000ull + (seed % 4096) * 0x100000ull;
    std::string out = "[";
    out.reserve(n * 900);
    for (std::size_t i = 0; i < n; ++i) {
        const App& app = list[rng() % list.size()];
        const std::string_view title = app.titles[rng() % app.titles.size()];
        const bool special = rng() % 10 == 0;
        const int workspace = special ? -98 : static_cast<int>(1 + rng() % 9);
        const bool floating = rng() % 5 == 0;
        const bool fullscreen = rng() % 20 == 0;
        const int x = static_cast<int>(rng() % 3840) - 100;
        const int y = static_cast<int>(rng() % 2160);
        const int w = static_cast<int>(200 + rng() % 3000);
        const int h = static_cast<int>(150 + rng() % 2000);
        const std::uint64_t address = base + i * 0x1f0;
        std::string group;
        if (rng() % 15 == 0) {
            group = "\n        \"" + hex_address(address) + "\",\n        \"" +
                    hex_address(address + 0x1f0) + "\"\n    ";
        }
        char line[128];
        if (i > 0) {
            out += ',';
        }
        out += "{\n    \"address\": \"" + hex_address(address) + "\",\n";
        out += "    \"mapped\": true,\n    \"hidden\": false,\n";
        std::snprintf(line, sizeof line, "    \"at\": [%d, %d],\n    \"size\": [%d, %d],\n", x, y,
                      w, h);
        out += line;
        std::snprintf(line, sizeof line, "    \"workspace\": {\n        \"id\": %d,\n", workspace);
        out += line;
        out += "        \"name\": ";
        append_json_string(out, special ? "special:magic" : std::to_string(workspace));
        out += "\n    },\n";
        out += floating ? "    \"floating\": true,\n" : "    \"floating\": false,\n";
        out += "    \"pseudo\": false,\n";
        std::snprintf(line, sizeof line, "    \"monitor\": %d,\n", static_cast<int>(rng() % 2));
        out += line;
        out += "    \"class\": ";
        append_json_string(out, app.class_);
        out += ",\n    \"title\": ";
        append_json_string(out, title);
        out += ",\n    \"initialClass\": ";
        append_json_string(out, app.class_);
        out += ",\n    \"initialTitle\": ";
        append_json_string(out, app.initial_title);
        std::snprintf(line, sizeof line, ",\n    \"pid\": %d,\n", pids[i]);
        out += line;
        out += app.xwayland ? "    \"xwayland\": true,\n" : "    \"xwayland\": false,\n";
        out += "    \"pinned\": false,\n";
        out += fullscreen ? "    \"fullscreen\": true,\n    \"fullscreenMode\": 1,\n"
                          : "    \"fullscreen\": false,\n    \"fullscreenMode\": 0,\n";
        out += "    \"fakeFullscreen\": false,\n";
        out += "    \"grouped\": [" + group + "],\n";
        out += "    \"tags\": [],\n";
        out += rng() % 25 == 0 ? "    \"swallowing\": \"" + hex_address(address + 0x3e0) + "\",\n"
                               : std::string("    \"swallowing\": \"0x0\",\n");
        std::snprintf(line, sizeof line, "    \"focusHistoryID\": %zu,\n", i);
        out += line;
        out += "    \"inhibitingIdle\": false\n}";
    }
    out += "]";
    return out;
}

}  // namespace tessaly::sim
