// The whole window search against the in-process compositor simulator, over
// the same generated replies as BM_Exchange and BM_ExchangeCurrentShape
// (bm_compositor.cpp) so their ratio reads off one run; the heap one search
// needs at its peak, on a warm thread, on the fresh worker a keystroke gets,
// and on a process's first keystroke; and one keystroke through the loaded
// plugin, from get_matches to the poll that answers Ready.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "boundary/values.hpp"
#include "compositor-sim/simulator.hpp"
#include "heap_count.hpp"
#include "host.hpp"
#include "plugin_beside.hpp"
#include "process_status.hpp"
#include "replies.hpp"
#include "simulator_process.hpp"
#include "search/search.hpp"

namespace {

using tessaly::bench::plugin;

using tessaly::host::Host;
using tessaly::host::PollState;

using tessaly::bench::clients_reply;
using tessaly::bench::Place;
using tessaly::bench::Served;

std::uint64_t one_search(std::string_view typed, tessaly::settings::RowSettings settings = {}) {
    auto rows =
        tessaly::search::get_matches(tessaly::boundary::make_string(typed), nullptr, settings);
    const std::uint64_t found = rows.length;
    tessaly::boundary::destroy(rows);
    return found;
}

void search_repeatedly(benchmark::State& state, Place place, std::string_view typed = "fire",
                       tessaly::settings::RowSettings settings = {},
                       tessaly::sim::WindowKinds kinds = tessaly::sim::WindowKinds::Common) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n, place, kinds);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    std::uint64_t rows = 0;
    for (auto _ : state) {
        rows = one_search(typed, settings);
        benchmark::DoNotOptimize(rows);
    }
    if (rows == 0) {
        state.SkipWithError("the search found no rows: is the compositor reachable?");
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(
        state.iterations() * clients_reply(n, Served::schema_of(place), kinds).size()));
}

void BM_Search(benchmark::State& state) {
    search_repeatedly(state, Place::Classic);
}
// 100,000 windows are about 64 MB, within the bound: the time should grow with
// the reply, not faster.
BENCHMARK(BM_Search)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000)->Arg(40000)->Arg(100000)->UseRealTime();

// The same windows, every one of them owned by one process, as a terminal
// server or a browser owns thousands: telling same-text windows of a process
// apart must cost what it costs for windows of their own.
void BM_SearchOnePid(benchmark::State& state) {
    search_repeatedly(state, Place::Classic, "fire", {}, tessaly::sim::WindowKinds::OneProcess);
}
BENCHMARK(BM_SearchOnePid)->Arg(10000)->Arg(40000)->UseRealTime();

// One process whose every window is "foot: ~", and every one a row: each
// has a place among all the others with its text.
void BM_SearchOnePidOneText(benchmark::State& state) {
    search_repeatedly(state, Place::Classic, "foot", {},
                      tessaly::sim::WindowKinds::OneProcessOneText);
}
BENCHMARK(BM_SearchOnePidOneText)->Arg(10000)->Arg(40000)->UseRealTime();

// The same rows in markup, the typed text's best alignment worked out for
// each row and its characters set in bold: against BM_Search.
void BM_SearchHighlight(benchmark::State& state) {
    tessaly::settings::RowSettings settings;
    settings.highlight = true;
    search_repeatedly(state, Place::Classic, "fire", settings);
}
BENCHMARK(BM_SearchHighlight)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

// Nothing typed: every window becomes a row, as when the typed text is
// erased, so this is what making rows costs beside reading the reply.
void BM_SearchEveryRow(benchmark::State& state) {
    search_repeatedly(state, Place::Classic, "");
}
BENCHMARK(BM_SearchEveryRow)->Arg(1000)->Arg(10000)->UseRealTime();

// At the runtime directory (after the /tmp place is found empty), in today's
// shape, read by that shape's rules.
void BM_SearchCurrentShape(benchmark::State& state) {
    search_repeatedly(state, Place::Current);
}
BENCHMARK(BM_SearchCurrentShape)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000)->UseRealTime();

#if TESSALY_COUNT_HEAP
void report_peak(benchmark::State& state, std::int64_t peak, std::size_t reply) {
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["reply_bytes"] = static_cast<double>(reply);
    state.counters["peak_per_reply"] = static_cast<double>(peak) / static_cast<double>(reply);
}
#endif

// The most heap the searching thread holds at once during one search, against
// the size of the reply it reads. Reported as counters; the time is incidental.
void BM_SearchPeakHeap(benchmark::State& state) {
#if TESSALY_COUNT_HEAP
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    // One search first, so lazily made process-wide state is not counted.
    (void)one_search("fire");
    std::int64_t peak = 0;
    for (auto _ : state) {
        tessaly::bench::start_counting();
        benchmark::DoNotOptimize(one_search("fire"));
        peak = tessaly::bench::stop_counting();
    }
    report_peak(state, peak, clients_reply(n).size());
#else
    state.SkipWithError("heap accounting is off under sanitizers");
#endif
}
BENCHMARK(BM_SearchPeakHeap)->Arg(1000)->Arg(10000)->Iterations(3)->UseRealTime();

// What a launcher waits for after a keystroke: the job starts, the search runs
// on its worker, and the host polls as the reference host does (often at
// first, then backing off to a millisecond) until the rows are handed over
// and copied into the host's own values.
void BM_KeystrokeToReady(benchmark::State& state) {
    const Host* host = tessaly::bench::plugin(state);
    if (host == nullptr) {
        return;
    }
    Served served(static_cast<std::size_t>(state.range(0)));
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        auto found = host->query("fire", std::chrono::seconds(5));
        if (!found) {
            state.SkipWithError(found.error().c_str());
            return;
        }
        rows = found.value().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_KeystrokeToReady)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

#if TESSALY_COUNT_HEAP
// One keystroke, its worker's heap counted from its first step to its last;
// `peak` is the most it held at once. False, with the benchmark failed, when
// the keystroke finds no rows in time.
bool counted_keystroke(benchmark::State& state, const Host& host, std::chrono::milliseconds timeout,
                       std::int64_t& peak) {
    tessaly::bench::count_new_threads(true);
    auto found = host.query("fire", timeout);
    tessaly::bench::count_new_threads(false);
    if (!found) {
        state.SkipWithError(found.error().c_str());
        return false;
    }
    peak = tessaly::bench::new_threads_peak(1);
    return true;
}
#endif

// The most heap one keystroke's search holds at once on the worker the
// plugin starts for it, as a launcher sees it, against the size of the reply
// it reads. Reported as counters; the time is incidental.
void BM_WorkerPeakHeap(benchmark::State& state) {
#if TESSALY_COUNT_HEAP
    const Host* host = tessaly::bench::plugin(state);
    if (host == nullptr) {
        return;
    }
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    // One keystroke first, so lazily made process-wide state is not counted.
    if (auto first = host->query("fire", std::chrono::seconds(5)); !first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    std::int64_t peak = 0;
    for (auto _ : state) {
        if (!counted_keystroke(state, *host, std::chrono::seconds(5), peak)) {
            return;
        }
    }
    report_peak(state, peak, clients_reply(n).size());
#else
    state.SkipWithError("heap accounting is off under sanitizers");
#endif
}
BENCHMARK(BM_WorkerPeakHeap)->Arg(30)->Arg(1000)->Arg(10000)->Iterations(5)->UseRealTime();

// A fresh copy of the plugin, as a process that has not searched yet holds
// it: nothing pooled, no parser, no buffers. Each copy has its own globals
// and pools, so its first keystroke is a process's first.
const Host* fresh_plugin() {
    static int copies = 0;
    const std::string built = tessaly::bench::library_beside("libtessaly.so");
    const std::string copy = "/tmp/tessaly-bench-cold-" + std::to_string(::getpid()) + "-" +
                             std::to_string(copies++) + ".so";
    std::error_code failed;
    std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing,
                               failed);
    if (failed) {
        return nullptr;
    }
    auto loaded = Host::load(copy);
    // Mapped now; the file itself is no longer needed.
    std::filesystem::remove(copy, failed);
    // Never unloaded, as a launcher never unloads its plugins.
    return loaded ? new Host(std::move(loaded.value())) : nullptr;
}

// The same, or null with the benchmark failed saying why.
const Host* fresh_plugin(benchmark::State& state) {
    const Host* host = fresh_plugin();
    if (host == nullptr) {
        state.SkipWithError("cannot load a fresh copy of ../lib/libtessaly.so");
    }
    return host;
}

// The most heap the first keystroke of a process holds at once on its
// worker, the JSON parser it has to make included, against the reply; and the
// most resident memory the process gained meanwhile (`resident_per_reply`),
// which leaves out what was allocated but never written: the parser sizes its
// indexes for a reply of nothing but brackets, and touches only those a reply
// fills. Reported as counters; the time is incidental.
void BM_ColdPeakHeap(benchmark::State& state) {
#if TESSALY_COUNT_HEAP
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    std::int64_t peak = 0;
    long resident_kib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Host* host = fresh_plugin(state);
        if (host == nullptr) {
            return;
        }
        const long before_kib = tessaly::bench::reset_peak_resident();
        state.ResumeTiming();
        if (!counted_keystroke(state, *host, std::chrono::seconds(30), peak)) {
            return;
        }
        resident_kib = tessaly::bench::status_field("VmHWM") - before_kib;
    }
    const std::size_t reply = clients_reply(n).size();
    report_peak(state, peak, reply);
    state.counters["resident_per_reply"] =
        static_cast<double>(resident_kib) * 1024.0 / static_cast<double>(reply);
#else
    state.SkipWithError("heap accounting is off under sanitizers");
#endif
}
BENCHMARK(BM_ColdPeakHeap)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseRealTime();

// What an idle host keeps after one search of a fresh plugin: the resident
// memory (VmRSS) it holds once the search's worker has ended and the rows
// are gone, against before the search (`kept_mib`), beside the reply's size.
// The compositor is a process of its own, so that only the plugin's memory
// counts. Reported as counters; the time is incidental.
void BM_IdleAfterSearch(benchmark::State& state) {
    const auto sim = tessaly::bench::simulator_for(state);
    if (sim == nullptr) {
        return;
    }
    long kept_kib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Host* host = fresh_plugin(state);
        if (host == nullptr) {
            return;
        }
        const long threads = tessaly::bench::status_field("Threads");
        const long before_kib = tessaly::bench::status_field("VmRSS");
        state.ResumeTiming();
        if (auto found = host->query("fire", std::chrono::seconds(30)); !found) {
            state.SkipWithError(found.error().c_str());
            return;
        }
        state.PauseTiming();
        while (tessaly::bench::status_field("Threads") > threads) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kept_kib = tessaly::bench::status_field("VmRSS") - before_kib;
        state.ResumeTiming();
    }
    state.counters["kept_mib"] = static_cast<double>(kept_kib) / 1024.0;
    state.counters["reply_mib"] =
        static_cast<double>(clients_reply(static_cast<std::size_t>(state.range(0))).size()) /
        (1024.0 * 1024.0);
}
BENCHMARK(BM_IdleAfterSearch)->Arg(200)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)
    ->UseRealTime();

}  // namespace
