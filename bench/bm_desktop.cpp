// The desktop entries read into the icon table, as the init job does under
// `icons: Desktop`: a directory of entries shaped as distributions ship them
// (a few kilobytes each, names and comments in many languages, actions, some
// with StartupWMClass), read whole from the page cache.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/entry_files.hpp"

namespace {

// A directory holding `n` entries, removed when the benchmark ends.
class EntryDirectory {
  public:
    explicit EntryDirectory(std::size_t n) {
        std::string pattern = std::filesystem::temp_directory_path() / "tessaly-bench-apps-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        path_ = pattern;
        for (std::size_t k = 0; k < n; ++k) {
            char name[64];
            std::snprintf(name, sizeof name,
                          k % 3 == 0 ? "/org.example.App%zu.desktop" : "/app-%zu.desktop", k);
            std::ofstream file(path_ + name);
            file << "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Application " << k
                 << "\nGenericName=Program\nExec=app" << k << " %U\nTerminal=false\n";
            for (const char* language : {"de", "fr", "es", "it", "ja", "ru", "zh_CN", "pt_BR"}) {
                file << "Name[" << language << "]=Anwendung " << k << "\nComment[" << language
                     << "]=A program that does what programs of its kind do, said at length\n";
            }
            file << "Icon=app-icon-" << k << "\nCategories=Utility;Development;\n";
            if (k % 4 == 0) {
                file << "StartupWMClass=App" << k << "\n";
            }
            file << "\n[Desktop Action new-window]\nName=New Window\nExec=app" << k
                 << " --new-window\nIcon=not-this-one\n";
        }
    }
    ~EntryDirectory() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void BM_DesktopIcons(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const EntryDirectory dir(n);
    if (dir.path().empty()) {
        state.SkipWithError("cannot make the entries' directory");
        return;
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        const tessaly::desktop::IconNames icons = tessaly::desktop::read_icon_names({dir.path()});
        entries = icons.entries();
        benchmark::DoNotOptimize(icons.icon_for("App40"));
    }
    if (entries != n) {
        state.SkipWithError("not every entry was read");
        return;
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_DesktopIcons)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
