// The whole window search with every row setting on beside the same search
// with none, over the generated reply BM_Search reads, so that the cost of
// the settings reads off one run as the ratio of the two.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "boundary/values.hpp"
#include "replies.hpp"
#include "search/search.hpp"
#include "settings/config.hpp"

namespace {

using tessaly::bench::clients_reply;
using tessaly::bench::Served;
using tessaly::settings::RowSettings;

RowSettings every_setting() {
    RowSettings rows;
    rows.order = tessaly::settings::Order::Recent;
    rows.best_match_first = true;
    rows.focused_window = tessaly::settings::FocusedWindow::Last;
    rows.special_workspaces = tessaly::settings::SpecialWorkspaces::Hidden;
    rows.show_workspace = true;
    rows.words_any_order = true;
    return rows;
}

// Second argument 0: no setting (the plain search); 1: every setting on.
void BM_SearchRowSettings(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const RowSettings rows = state.range(1) == 0 ? RowSettings{} : every_setting();
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    std::uint64_t found = 0;
    for (auto _ : state) {
        auto made =
            tessaly::search::get_matches(tessaly::boundary::make_string("fire"), nullptr, rows);
        found = made.length;
        tessaly::boundary::destroy(made);
        benchmark::DoNotOptimize(found);
    }
    if (found == 0) {
        state.SkipWithError("the search found no rows: is the compositor reachable?");
        return;
    }
    state.counters["rows"] = static_cast<double>(found);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * clients_reply(n).size()));
}
BENCHMARK(BM_SearchRowSettings)
    ->ArgNames({"windows", "every"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseRealTime();

}  // namespace
