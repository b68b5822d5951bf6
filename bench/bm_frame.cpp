// The frame's two entry points that a launcher calls on every keystroke and
// every frame: neither may wait on a search. Driven through the reference host
// with the test-body plugin, found beside this executable.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host.hpp"
#include "plugin_beside.hpp"

namespace {

using tessaly::host::Host;
using tessaly::host::PollState;

const Host* test_bodies() {
    static const Host* host = tessaly::bench::load_beside("libtessaly-testbodies.so");
    return host;
}

// Takes the newest job's rows so its worker is joined before the next call.
void drain(const Host& host, uint64_t id) {
    while (host.poll(id).state == PollState::Pending) {
    }
}

// get_matches returns once its worker thread has started; the thread start
// is the cost being measured. Each job is drained outside the timing so
// workers never pile up.
void BM_GetMatchesReturn(benchmark::State& state) {
    const Host* host = test_bodies();
    if (host == nullptr) {
        state.SkipWithError("cannot load ../lib/libtessaly-testbodies.so");
        return;
    }
    for (auto _ : state) {
        uint64_t id = host->get_matches("rows:0");
        state.PauseTiming();
        drain(*host, id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GetMatchesReturn)->UseRealTime();

// A poll of a job whose search is still sleeping: a try-lock and a count read.
void BM_PollPending(benchmark::State& state) {
    const Host* host = test_bodies();
    if (host == nullptr) {
        state.SkipWithError("cannot load ../lib/libtessaly-testbodies.so");
        return;
    }
    uint64_t id = host->get_matches("sleep:20000");
    int64_t reissued = 0;
    for (auto _ : state) {
        if (host->poll(id).state != PollState::Pending) {
            state.PauseTiming();
            id = host->get_matches("sleep:20000");
            ++reissued;
            state.ResumeTiming();
        }
    }
    state.counters["reissued"] = static_cast<double>(reissued);
}
BENCHMARK(BM_PollPending);

}  // namespace
