/*
 * Turns a window count, a seed, a schema and a kind into a list of made-up windows, and writes
 * that list as a JSON array. choose_windows settles the facts first; generate_clients_json formats
 * them and generated_pids takes just the pids, so the same arguments give both functions the same
 * windows in the same order. Random values come from seeded mt19937_64 engines and plain
 * remainders, which give the same numbers with any standard library. The order of the draws is
 * therefore part of the result: one draw more or less changes the windows that follow.
 */
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "compositor-sim/window_json.hpp"

namespace tessaly::sim {

namespace {

// The views point at string literals, so an App can be copied or kept without owning any text. An
// entry needs at least one title, because choose_windows takes a remainder by titles.size().
struct App {
    std::string_view class_;
    std::string_view initial_title;
    bool xwayland;
    std::vector<std::string_view> titles;
};

// A desktop's worth of programs; titles mix scripts, symbols and characters
// that need escaping, as real window titles do.
const std::vector<App>& apps() {
    // Entries are picked by a remainder of the list's size, so adding, removing or reordering one
    // changes what existing seeds generate. The entry with neither class nor title leads to the
    // special case near the end of the loop in choose_windows.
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

// Processes with several windows, as a browser and a terminal server are;
// their titles are their own, so every "class: title" of theirs is unique.
const App& browser() {
    // Three titles, one for each of the places 0, 2 and 4; choose_windows indexes them by place
    // without a bounds check, so SHARED_PLACES cannot grow unless the titles do.
    static const App app{"firefox",
                         "Mozilla Firefox",
                         false,
                         {"Tessaly issues — Mozilla Firefox", "Hyprland Wiki — Mozilla Firefox",
                          "Debian -- simdjson — Mozilla Firefox"}};
    return app;
}

const App& terminal_server() {
    static const App app{"foot", "foot", false, {"make test", "~/notes: vim"}};
    return app;
}

// The process that owns every window of WindowKinds::OneProcess.
constexpr std::int32_t ONE_PROCESS_PID = 4000;

// The browser's windows take places 0, 2 and 4 of a list, the terminal
// server's places 1 and 3.
constexpr std::size_t SHARED_PLACES = 5;

// The windows of WindowKinds::RealSession, from place SHARED_PLACES on.
enum class Quirk {
    // The order fixes the places: with SHARED_PLACES at 5, Latin1Title is window 5 and SpecialTerm
    // window 12. A list needs 13 windows to show them all; one of 10 ends with NamedWorkspace.
    Latin1Title,
    SameTextFirst,
    SameTextSecond,
    NoPid,
    NamedWorkspace,
    Sparse,
    Wide,
    SpecialTerm,
    Count,
};

const App& quirk_app(Quirk q) {
    // The last byte, 0xE9, is an accented e in ISO-8859-1, but in UTF-8 it starts a sequence that
    // is not completed here.
    static const App latin1{"xterm", "xterm", true, {"caf\xe9"}};
    static const App terminal{"foot", "foot", false, {"~"}};
    static const App no_pid{"steam", "Steam", true, {"Friends List"}};
    static const App mail{"thunderbird", "Thunderbird", false, {"Inbox - Mozilla Thunderbird"}};
    static const App sparse{"imv", "imv", false, {"photo.jpg"}};
    static const App wide{"gimp", "GIMP", false, {"GNU Image Manipulation Program"}};
    static const App scratch{"kitty", "kitty", false, {"scratchpad"}};
    switch (q) {
        case Quirk::Latin1Title:
            return latin1;
        case Quirk::SameTextFirst:
        case Quirk::SameTextSecond:
            return terminal;
        case Quirk::NoPid:
            return no_pid;
        case Quirk::NamedWorkspace:
            return mail;
        case Quirk::Sparse:
            return sparse;
        case Quirk::Wide:
            return wide;
        case Quirk::SpecialTerm:
        case Quirk::Count:
            break;
    }
    return scratch;
}

// Overwrites facts already drawn for windows[i] and draws nothing itself, so the other windows are
// the same as without quirks. What a quirk does not set, such as size and monitor, keeps its
// random value.
void make_quirk(Quirk q, std::vector<detail::WindowFacts>& windows, std::size_t i) {
    detail::WindowFacts& w = windows[i];
    const App& app = quirk_app(q);
    w.class_ = app.class_;
    w.title = app.titles[0];
    w.initial_title = app.initial_title;
    w.xwayland = app.xwayland;
    switch (q) {
        case Quirk::SameTextSecond:
            // Relies on SameTextFirst standing directly before this one in the enum: the two
            // windows then share pid, class and title. The index is valid because quirks begin
            // after the shared places.
            w.pid = windows[i - 1].pid;
            break;
        case Quirk::NoPid:
            w.pid = -1;
            break;
        case Quirk::NamedWorkspace:
            // workspace_id keeps the number drawn for it; the flag marks the workspace as one
            // without an id.
            w.workspace_without_id = true;
            w.workspace_name = "mail";
            break;
        case Quirk::Sparse:
            w.sparse = true;
            break;
        case Quirk::Wide:
            // Far outside the -100 to 3739 that choose_windows draws for x.
            w.x = 40000;
            break;
        case Quirk::SpecialTerm:
            w.workspace_id = -97;
            w.workspace_name = "special:term";
            break;
        default:
            break;
    }
}

// Places in a session's focus order: a shuffle of 0 to n - 1 that depends on
// the seed alone.
std::vector<std::size_t> focus_order(std::size_t n, std::uint64_t seed) {
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    // An engine of its own, so shuffling takes no draws from the one that picks the windows.
    std::mt19937_64 rng(seed ^ 0x5bd1e995u);
    // Swaps the last open place with a random one at or before it, then shrinks the range. With n
    // = 3 it swaps place 2 with one of 0 to 2, then place 1 with one of 0 to 1; n of 0 or 1 needs
    // no swap.
    for (std::size_t i = n; i > 1; --i) {
        std::swap(order[i - 1], order[rng() % i]);
    }
    return order;
}

// Disjoint ranges per window keep pids unique whatever the seed.
std::int32_t pid_of(std::size_t i, std::mt19937_64& rng) {
    // Window 0 gets 1200 to 1206, window 1 gets 1207 to 1213, and so on. A million windows stay
    // below 7.1 million, well within 32 bits.
    return static_cast<std::int32_t>(1200 + i * 7 + rng() % 7);
}

// Each window is drawn at random first and then overridden by place, kind and schema. The
// overrides take no draws, so one seed gives the same underlying windows for every kind and
// schema.
std::vector<detail::WindowFacts> choose_windows(std::size_t n, std::uint64_t seed, Schema schema,
                                                WindowKinds kinds) {
    std::mt19937_64 rng(seed);
    std::mt19937_64 pid_rng(seed ^ 0x9e3779b97f4a7c15ull);
    const auto& list = apps();
    // Seed 1 puts the first window at 0x55d4c8100000 and the second 0x1f0 further on, so addresses
    // within a list are distinct.
    const std::uint64_t base = 0x55d4c8000000ull + (seed % 4096) * 0x100000ull;
    std::vector<detail::WindowFacts> windows(n);
    for (std::size_t i = 0; i < n; ++i) {
        detail::WindowFacts& w = windows[i];
        // The program and title are drawn even for the shared places, which discard them, so that
        // the later draws stay where they are.
        const App* app = &list[rng() % list.size()];
        std::string_view title = app->titles[rng() % app->titles.size()];
        w.pid = pid_of(i, pid_rng);
        if (i < SHARED_PLACES) {
            app = i % 2 == 0 ? &browser() : &terminal_server();
            // Places 0 to 4 give title indexes 0, 0, 1, 1, 2. From place 2 on, the pid is copied
            // from place 0 or 1, whichever belongs to the same program.
            title = app->titles[i / 2];
            if (i >= 2) {
                w.pid = windows[i % 2].pid;
            }
        }
        const bool special = rng() % 10 == 0;
        const bool term = special && schema == Schema::Current && i % 2 == 1;
        // The number 1 to 9 is drawn just for ordinary workspaces, so a special window uses one
        // draw fewer. Whether it is -97 or -98 depends on schema and place, not on a draw.
        w.workspace_id = term ? -97 : special ? -98 : static_cast<int>(1 + rng() % 9);
        w.workspace_name = term      ? "special:term"
                           : special ? "special:magic"
                                     : std::to_string(w.workspace_id);
        w.floating = rng() % 5 == 0;
        w.fullscreen = rng() % 20 == 0 ? 1 : 0;
        // The cast comes before the subtraction, so the arithmetic is signed and x can go below
        // zero.
        w.x = static_cast<int>(rng() % 3840) - 100;
        w.y = static_cast<int>(rng() % 2160);
        w.width = static_cast<int>(200 + rng() % 3000);
        w.height = static_cast<int>(150 + rng() % 2000);
        w.address = base + i * 0x1f0;
        if (rng() % 15 == 0) {
            // The second member is the address of the next window in the list, one stride of 0x1f0
            // on.
            w.grouped = {w.address, w.address + 0x1f0};
        }
        w.monitor = static_cast<int>(rng() % 2);
        w.class_ = app->class_;
        w.title = title;
        w.initial_title = app->initial_title;
        w.xwayland = app->xwayland;
        if (rng() % 25 == 0) {
            w.swallowing = w.address + 0x3e0;
        }
        w.focus_history_id = i;
        if (kinds == WindowKinds::RealSession && i >= SHARED_PLACES &&
            i - SHARED_PLACES < static_cast<std::size_t>(Quirk::Count)) {
            make_quirk(static_cast<Quirk>(i - SHARED_PLACES), windows, i);
        }
        if (kinds == WindowKinds::OneProcessOneText) {
            w.class_ = terminal_server().class_;
            w.title = "~";
            w.initial_title = terminal_server().initial_title;
            w.xwayland = false;
        }
        // Tested after the one-text override, which gives each window a class and title and so
        // keeps it out of this case.
        if (schema == Schema::Current && w.class_.empty() && w.title.empty()) {
            w.workspace_id = -1;
            w.workspace_name.clear();
            w.pid = -1;
        }
        // Comes last so that the -1 set above does not survive: a one-process list has a single
        // pid throughout.
        if (kinds == WindowKinds::OneProcess || kinds == WindowKinds::OneProcessOneText) {
            w.pid = ONE_PROCESS_PID;
        }
    }
    if (schema == Schema::Current) {
        const std::vector<std::size_t> order = focus_order(n, seed);
        for (std::size_t i = 0; i < n; ++i) {
            windows[i].focus_history_id = order[i];
        }
    }
    return windows;
}

}  // namespace

// One pid per window in list order, so repeats are kept: places 0, 2 and 4 have the same one, and
// a window without a process gives -1.
std::vector<std::int32_t> generated_pids(std::size_t n, std::uint64_t seed, Schema schema,
                                         WindowKinds kinds) {
    std::vector<std::int32_t> pids;
    for (const auto& w : choose_windows(n, seed, schema, kinds)) {
        pids.push_back(w.pid);
    }
    return pids;
}

std::string generate_clients_json(std::size_t n, std::uint64_t seed, Schema schema,
                                  WindowKinds kinds) {
    if (n == 0) {
        return "[]";
    }
    std::string out = "[";
    // A guess at the bytes per window that saves regrowing the string; a longer list still fits,
    // as the string grows when needed.
    out.reserve(n * (schema == Schema::Current ? 1100 : 900));
    bool first = true;
    for (const auto& w : choose_windows(n, seed, schema, kinds)) {
        if (!first) {
            out += ',';
        }
        first = false;
        detail::append_window(out, w, schema);
    }
    out += "]";
    return out;
}

}  // namespace tessaly::sim
