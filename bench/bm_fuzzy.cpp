// The scorer over window-like candidates ("class: title"). Each pattern's
// candidates are split into those that match and those the scorer rejects,
// and each set is timed on its own: ns_per_candidate is the time of one
// fuzzy_match call in that set.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzy/matcher.hpp"

namespace {

using tessaly::fuzzy::VorloMatcherV2;

// Builds the candidates that run() sorts and times. Each is a class, a colon and a space, then a
// title in one of five shapes. The class is drawn independently of the shape, so a "kitty" window
// may carry a browser-like title.
std::vector<std::string> window_titles(std::size_t count) {
    static constexpr std::array<std::string_view, 12> classes = {"firefox",
                                                                 "org.mozilla.firefox",
                                                                 "kitty",
                                                                 "Alacritty",
                                                                 "code",
                                                                 "Slack",
                                                                 "discord",
                                                                 "thunderbird",
                                                                 "org.gnome.Nautilus",
                                                                 "mpv",
                                                                 "obsidian",
                                                                 "jetbrains-idea"};
    static constexpr std::array<std::string_view, 12> words = {
        "main",   "index",  "notes",  "report", "review", "meeting",
        "design", "server", "parser", "config", "kernel", "launcher"};
    static constexpr std::array<std::string_view, 6> projects = {"tessaly",  "linux",  "hyprland",
                                                                 "dotfiles", "thesis", "firmware"};
    // The fixed seed gives the same titles on every call, so all patterns and both sets are drawn
    // from one population and timings compare across runs.
    std::mt19937 random(20240601);
    // Holds the generator by reference so that each pick advances the one sequence. Adding a draw
    // or a list entry changes the titles that follow.
    auto pick = [&random](const auto& list) { return list[random() % list.size()]; };
    std::vector<std::string> titles;
    titles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string t(pick(classes));
        t += ": ";
        switch (random() % 5) {
            // The only shape with a character outside ASCII, the dash before "Mozilla Firefox".
            case 0:
                t.append(pick(words))
                    .append(" ")
                    .append(pick(words))
                    .append(" \u2014 Mozilla Firefox");
                break;
            case 1:
                t.append(pick(words))
                    .append(".cpp - ")
                    .append(pick(projects))
                    .append(" - Visual Studio Code");
                break;
            case 2:
                t.append("nvim ~/src/").append(pick(projects)).append("/").append(pick(words));
                break;
            case 3:
                t.append("#")
                    .append(pick(words))
                    .append(" | ")
                    .append(pick(projects))
                    .append(" - Slack");
                break;
            default:
                t.append("user@").append(pick(projects)).append(": ~/").append(pick(words));
                break;
        }
        titles.push_back(std::move(t));
    }
    return titles;
}

// Benchmarks select a pattern by its index here, so reordering or adding entries means revisiting
// the ranges registered below.
constexpr std::array<std::string_view, 5> PATTERNS = {"ff", "term", "nvim", "codemain", "zzqx"};

// Keeps the candidates whose outcome equals `matching`, then times the scorer over that set alone.
// One iteration is a pass over the whole set.
void run(benchmark::State& state, bool matching) {
    const std::string_view pattern = PATTERNS[static_cast<std::size_t>(state.range(0))];
    const VorloMatcherV2 scorer;
    std::vector<std::string> set;
    for (std::string& title : window_titles(4096)) {
        // This sorting pass is untimed. A title is moved out only after it has been scored.
        if (scorer.fuzzy_match(title, pattern).has_value() == matching) {
            set.push_back(std::move(title));
        }
    }
    if (set.empty()) {
        state.SkipWithError("no candidate in this set");
        return;
    }
    // The pattern goes in as plain text, so any preparation it needs is timed with each call.
    for (auto _ : state) {
        for (const std::string& choice : set) {
            benchmark::DoNotOptimize(scorer.fuzzy_match(choice, pattern));
        }
    }
    state.SetLabel(std::string(pattern) + ", " + std::to_string(set.size()) + " candidates");
    // The rate multiplies the set size by the iterations and divides by the time; inverting it
    // gives time per call. With 1000 candidates, 500 iterations and 0.05 s, that is 0.05 / 500000
    // s, or 100 ns.
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(set.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FuzzyMatch_Matching(benchmark::State& state) {
    run(state, true);
}
void BM_FuzzyMatch_Rejected(benchmark::State& state) {
    run(state, false);
}

// Both ends of the range are included. Index 4, "zzqx", is left out because no generated title
// contains a 'q', so its matching set would be empty.
BENCHMARK(BM_FuzzyMatch_Matching)->DenseRange(0, 3);
BENCHMARK(BM_FuzzyMatch_Rejected)->DenseRange(0, 4);

}  // namespace
