// Long titles and long typed texts: any web page can set its document title,
// and a paste can be typed text of thousands of characters.
//
// - BM_ScoreLongTitle: one scoring of a 60,000-character and of a 16 MiB
//   title, with typed texts of growing length; the scoring thread's peak
//   heap grows with the typed text, never the title.
// - BM_CancelLongScore, BM_SupersededSearchEnds: how long after its cancel
//   signal is raised a scoring (20,000 typed characters against a title of
//   60,000) returns, alone and inside a whole search.
// - BM_WorkerPeakHeapLongTitle: the heap one keystroke's worker holds at its
//   peak, as BM_WorkerPeakHeap counts it, with one 16 MiB title among 1,000
//   windows; reported per reply byte.
// - BM_TypingAgainstALongTitle: 40 keystrokes at 10 a second through the
//   loaded plugin against one 16 MiB title (typed from one character up), and
//   against one of 60,000 characters (from a pasted 20,000 up): the process's
//   peak resident memory added while typing, against the reply, and the most
//   threads seen beside those before.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>

#include "boundary/values.hpp"
#include "compositor-sim/simulator.hpp"
#include "core/cancel.hpp"
#include "fuzzy/matcher.hpp"
#include "heap_count.hpp"
#include "host.hpp"
#include "plugin_beside.hpp"
#include "process_status.hpp"
#include "replies.hpp"
#include "search/search.hpp"

namespace {

using tessaly::bench::plugin;
using tessaly::bench::reset_peak_resident;
using tessaly::bench::status_field;

using namespace std::chrono_literals;
using tessaly::CancelSignal;
using tessaly::fuzzy::VorloMatcherV2;
using Clock = std::chrono::steady_clock;

constexpr std::size_t SIXTEEN_MIB = std::size_t{16} << 20;

// Words of a page title, over and over, to `bytes` bytes.
std::string long_title(std::size_t bytes) {
    static constexpr std::string_view WORDS =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit - Mozilla Firefox | ";
    std::string title;
    title.reserve(bytes);
    while (title.size() < bytes) {
        title.append(WORDS.substr(0, std::min(WORDS.size(), bytes - title.size())));
    }
    return title;
}

// A typed text of `length` characters that the title matches: its letters in
// order, every third of them where the title is long enough, else each.
std::string typed_from(const std::string& title, std::size_t length) {
    std::string typed;
    const std::size_t step = title.size() > 4 * length ? 3 : 1;
    for (std::size_t x = 0; typed.size() < length && x < title.size(); x += step) {
        if (title[x] != ' ') {
            typed += title[x];
        }
    }
    return typed;
}

std::string window_text(const std::string& title) {
    return "firefox: " + title;
}

void BM_ScoreLongTitle(benchmark::State& state) {
    const std::string choice = window_text(long_title(static_cast<std::size_t>(state.range(0))));
    const std::string typed = typed_from(choice, static_cast<std::size_t>(state.range(1)));
    // Buffers given back after each call, so the peak counts all a call holds.
    VorloMatcherV2 scorer;
    scorer.keep_buffers = false;
    const auto pattern = scorer.prepare(typed);
    // The thread's first call of a scorer finds its buffer set; that is not
    // the scoring's own memory.
    benchmark::DoNotOptimize(scorer.fuzzy_match("f", pattern));
    std::int64_t peak = 0;
    for (auto _ : state) {
        tessaly::bench::start_counting();
        benchmark::DoNotOptimize(scorer.fuzzy_match(choice, pattern));
        peak = tessaly::bench::stop_counting();
    }
    state.counters["typed_chars"] = static_cast<double>(typed.size());
    state.counters["title_bytes"] = static_cast<double>(choice.size());
#if TESSALY_COUNT_HEAP
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
#endif
}
BENCHMARK(BM_ScoreLongTitle)
    ->ArgsProduct({{60000}, {4, 64, 1024, 20000}})
    ->Args({static_cast<std::int64_t>(SIXTEEN_MIB), 4})
    ->Args({static_cast<std::int64_t>(SIXTEEN_MIB), 40})
    ->Args({static_cast<std::int64_t>(SIXTEEN_MIB), 1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Runs `work` with a fresh cancel signal on a thread of its own, raises the
// signal after `after`, and times the work's return from the raise. An
// iteration whose work had ended before the raise fails the benchmark.
template <class Work>
void time_return_after_raise(benchmark::State& state, std::chrono::milliseconds after,
                             const Work& work) {
    double worst_ms = 0;
    for (auto _ : state) {
        CancelSignal cancel;
        std::atomic<std::int64_t> returned_ns{0};
        std::thread working([&] {
            work(cancel);
            returned_ns = Clock::now().time_since_epoch().count();
        });
        std::this_thread::sleep_for(after);
        const auto raised = Clock::now();
        const bool still_working = returned_ns.load() == 0;
        cancel.raise();
        working.join();
        if (!still_working) {
            state.SkipWithError("the work ended before its signal was raised");
            return;
        }
        const double ms =
            static_cast<double>(returned_ns.load() - raised.time_since_epoch().count()) / 1e6;
        worst_ms = std::max(worst_ms, ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["worst_ms"] = worst_ms;
}

// The signal is raised once the scoring has run for a while, mid-matrix.
void BM_CancelLongScore(benchmark::State& state) {
    const std::string choice = window_text(long_title(60000));
    const VorloMatcherV2 scorer;
    const auto pattern = scorer.prepare(typed_from(choice, 20000));
    time_return_after_raise(state, 20ms, [&](const CancelSignal& cancel) {
        benchmark::DoNotOptimize(scorer.fuzzy_match(choice, pattern, &cancel));
    });
}
BENCHMARK(BM_CancelLongScore)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// `windows` generated windows, the first of whose titles begins with `title`.
std::string titled_reply(const std::string& title, std::size_t windows) {
    std::string reply = tessaly::sim::generate_clients_json(windows, 2024);
    const std::size_t key = reply.find("\"title\"");
    const std::size_t quote = reply.find('"', reply.find(':', key));
    reply.insert(quote + 1, title);
    return reply;
}

void BM_SupersededSearchEnds(benchmark::State& state) {
    const std::string title = long_title(60000);
    tessaly::bench::ServedReply served(titled_reply(title, 1));
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    const std::string typed = typed_from(title, 20000);
    // Raised past the exchange (well under a millisecond here), in the scoring.
    time_return_after_raise(state, 50ms, [&](const CancelSignal& cancel) {
        auto rows =
            tessaly::search::get_matches(tessaly::boundary::make_string(typed), &cancel, {});
        tessaly::boundary::destroy(rows);
    });
}
BENCHMARK(BM_SupersededSearchEnds)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WorkerPeakHeapLongTitle(benchmark::State& state) {
#if TESSALY_COUNT_HEAP
    const tessaly::host::Host* host = tessaly::bench::plugin(state);
    if (host == nullptr) {
        return;
    }
    tessaly::bench::ServedReply served(titled_reply(long_title(SIXTEEN_MIB), 1000));
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    if (auto first = host->query("fire", 30s); !first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    tessaly::bench::count_worker_peak(state, *host, served.reply.size());
#else
    state.SkipWithError("heap accounting is off under sanitizers");
#endif
}
BENCHMARK(BM_WorkerPeakHeapLongTitle)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TypingAgainstALongTitle(benchmark::State& state) {
    const tessaly::host::Host* host = tessaly::bench::plugin(state);
    if (host == nullptr) {
        return;
    }
    const std::string title = long_title(static_cast<std::size_t>(state.range(0)));
    const auto typed_length = static_cast<std::size_t>(state.range(1));
    tessaly::bench::ServedReply served(titled_reply(title, 1));
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    // The text typed key by key: a paste arrives whole as the first keystroke.
    const std::string text = typed_from(title, typed_length + 40);
    long growth_kib = 0;
    long most_threads = 0;
    double last_ready_ms = 0;
    for (auto _ : state) {
        const long resident_kib = reset_peak_resident();
        const long threads_before = status_field("Threads");
        most_threads = 0;
        std::uint64_t id = 0;
        const auto start = Clock::now();
        for (int key = 0; key < 40; ++key) {
            id = host->get_matches(text.substr(0, typed_length + static_cast<std::size_t>(key)));
            const auto next = start + (key + 1) * 100ms;
            while (Clock::now() < next) {
                (void)host->poll(id);
                most_threads = std::max(most_threads, status_field("Threads") - threads_before);
                std::this_thread::sleep_for(1ms);
            }
        }
        const auto typed = Clock::now();
        tessaly::host::Poll p = host->poll(id);
        while (p.state == tessaly::host::PollState::Pending && Clock::now() - typed < 60s) {
            most_threads = std::max(most_threads, status_field("Threads") - threads_before);
            std::this_thread::sleep_for(1ms);
            p = host->poll(id);
        }
        if (p.state != tessaly::host::PollState::Ready || p.rows.empty()) {
            state.SkipWithError("the last keystroke's search did not list the window");
            return;
        }
        last_ready_ms = std::chrono::duration<double, std::milli>(Clock::now() - typed).count();
        growth_kib = status_field("VmHWM") - resident_kib;
    }
    const auto reply = static_cast<double>(served.reply.size());
    state.counters["peak_rss_growth_bytes"] = static_cast<double>(growth_kib) * 1024;
    state.counters["rss_growth_per_reply"] = static_cast<double>(growth_kib) * 1024 / reply;
    state.counters["most_search_threads"] = static_cast<double>(most_threads);
    state.counters["last_ready_ms"] = last_ready_ms;
}
BENCHMARK(BM_TypingAgainstALongTitle)
    ->Args({static_cast<std::int64_t>(SIXTEEN_MIB), 1})
    ->Args({60000, 20000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
