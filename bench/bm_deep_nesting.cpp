// A value under a key nobody reads may nest as deep as the reply allows.
//
// - BM_WorkerPeakHeapNesting: the heap one keystroke's worker holds at its
//   peak, as BM_WorkerPeakHeap counts it, against a reply of just under
//   64 MiB that is almost all one unread value: `[[[...]]]` (nested:1) or the
//   same brackets side by side, `[[], [], ...]` (nested:0). Reported per
//   reply byte; the nested one should stay within 1.5 times the flat one.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>

#include "compositor-sim/simulator.hpp"
#include "heap_count.hpp"
#include "host.hpp"
#include "plugin_beside.hpp"
#include "replies.hpp"

namespace {

using tessaly::bench::plugin;

using namespace std::chrono_literals;

// Just under the exchange's 64 MiB bound on a reply.
constexpr std::size_t REPLY_BYTES = (std::size_t{64} << 20) - 4096;

// `bytes` of one value: brackets nested all the way in, or side by side.
std::string unread_value(std::size_t bytes, bool nested) {
    if (nested) {
        const std::size_t levels = bytes / 2;
        std::string value(levels, '[');
        value.append(levels, ']');
        value.append(bytes - value.size(), ' ');
        return value;
    }
    std::string value = "[[]";
    value.reserve(bytes);
    while (value.size() + 4 <= bytes) {
        value += ",[]";
    }
    value.append(bytes - 1 - value.size(), ' ');
    return value + "]";
}

// 1,000 generated windows, the first of which carries the unread value.
std::string nesting_reply(bool nested) {
    std::string reply = tessaly::sim::generate_clients_json(1000, 2024);
    const std::string key = "\"unread\": ";
    const std::size_t value_bytes = REPLY_BYTES - reply.size() - key.size() - 2;
    reply.insert(reply.find('{') + 1, key + unread_value(value_bytes, nested) + ", ");
    return reply;
}

void BM_WorkerPeakHeapNesting(benchmark::State& state) {
#if TESSALY_COUNT_HEAP
    const tessaly::host::Host* host = tessaly::bench::plugin(state);
    if (host == nullptr) {
        return;
    }
    tessaly::bench::ServedReply served(nesting_reply(state.range(0) != 0));
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    // One keystroke first, so lazily made process-wide state is not counted;
    // it also shows the reply is read, not refused.
    if (auto first = host->query("fire", 30s); !first) {
        state.SkipWithError(first.error().c_str());
        return;
    } else if (first.value().empty()) {
        state.SkipWithError("no rows: the reply was refused");
        return;
    }
    tessaly::bench::count_worker_peak(state, *host, served.reply.size());
#else
    state.SkipWithError("heap accounting is off under sanitizers");
#endif
}
BENCHMARK(BM_WorkerPeakHeapNesting)
    ->ArgName("nested")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
