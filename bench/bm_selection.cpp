// One choice: handle_selection fetches the window list, then focuses. For a
// process with one window it sends the pid; for one of a browser's windows,
// the address. The bare focus request, what a choice cost before it looked
// at the list, runs beside them over the same simulator, so the ratio reads
// off one run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "boundary/values.hpp"
#include "compositor/compositor.hpp"
#include "replies.hpp"
#include "search/selection.hpp"

namespace {

using tessaly::bench::Served;

// Generated lists give windows 0, 2 and 4 to one browser; window 5 has a pid
// of its own. Returns its pid and "class: title", read from the list itself.
struct Target {
    std::int32_t pid = 0;
    std::string text;
};

Target target(std::size_t n, std::size_t index) {
    auto windows = tessaly::compositor::parse_window_list(tessaly::bench::clients_reply(n));
    Target t;
    for (std::size_t i = 0; windows.ok() && i <= index; ++i) {
        auto w = windows.value().next();
        if (!w) {
            break;
        }
        t = {w->pid, w->class_ + ": " + w->title};
    }
    return t;
}

tessaly::boundary::Match chosen_row(const Target& t) {
    using namespace tessaly::boundary;
    return make_match(make_string("Hyprland"), some(make_string(t.text)), none<AbiString>(),
                      some(static_cast<std::uint64_t>(static_cast<std::int64_t>(t.pid))));
}

void run_selection(benchmark::State& state, std::size_t index) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    const Target t = target(n, index);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessaly::search::handle_selection(chosen_row(t)));
    }
    const auto requests = served.sim.requests();
    if (requests.empty() || requests.back().find("dispatch focuswindow") == std::string::npos) {
        state.SkipWithError("no focus request reached the compositor");
        return;
    }
    state.SetLabel(requests.back().substr(requests.back().find("focuswindow ") + 12));
}

void BM_SelectionUniquePid(benchmark::State& state) {
    run_selection(state, 5);
}
BENCHMARK(BM_SelectionUniquePid)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

void BM_SelectionSharedPid(benchmark::State& state) {
    run_selection(state, 2);
}
BENCHMARK(BM_SelectionSharedPid)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

void BM_FocusRequestAlone(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    const Target t = target(n, 5);
    for (auto _ : state) {
        auto focused = tessaly::compositor::focus_window(
            tessaly::compositor::WindowSelector::process_id(static_cast<std::uint32_t>(t.pid)));
        if (!focused.ok()) {
            state.SkipWithError(focused.error().debug().c_str());
            break;
        }
    }
}
BENCHMARK(BM_FocusRequestAlone)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

}  // namespace
