// Typing as tessaly-pick meets it: the simulator run as its own process
// (tessaly-sim beside this binary) and a keystroke once every 30 ms, so each
// one finds both sides idle. The exchange against that process is timed
// beside the simulator inside this process that BM_Exchange reads (the
// difference is the serving process's share: its wake-up and its writes from
// another core, which a real compositor has too and a picker that reads its
// lines from a file never pays), and a whole keystroke to its rows, and the
// Ready poll that hands the rows over, copied or kept where the plugin put
// them. Each paced case runs five times twenty keystrokes and reports their
// median (with the mean), so a burst of the machine's other work spoils one
// run rather than the figure.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "host.hpp"
#include "plugin_beside.hpp"
#include "replies.hpp"
#include "simulator_process.hpp"

namespace {

using tessaly::bench::clients_reply;
using tessaly::bench::KeptExchange;
using tessaly::bench::Served;
using tessaly::bench::simulator_for;
using tessaly::host::Host;
using tessaly::host::KeptPoll;
using tessaly::host::Poll;
using tessaly::host::PollState;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds TYPING_PACE{30};

// One exchange's time; false, with the benchmark failed, when it fails.
bool exchange(benchmark::State& state, const std::string& path, KeptExchange& kept,
              double& seconds) {
    const auto start = Clock::now();
    auto reply = tessaly::compositor::compositor_exchange(
        path, {"clients", tessaly::compositor::RequestFlag::Json}, kept.options);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!reply.ok()) {
        state.SkipWithError(reply.error().debug().c_str());
        return false;
    }
    benchmark::DoNotOptimize(reply);
    return true;
}

void exchange_with(benchmark::State& state, const std::string& path, bool paced) {
    KeptExchange kept;
    for (auto _ : state) {
        if (paced) {
            std::this_thread::sleep_for(TYPING_PACE);
        }
        double seconds = 0;
        if (!exchange(state, path, kept, seconds)) {
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(
        state.iterations() * clients_reply(static_cast<std::size_t>(state.range(0))).size()));
}

void BM_ExchangeSimulatorProcess(benchmark::State& state) {
    const auto sim = simulator_for(state);
    if (!sim) {
        return;
    }
    exchange_with(state, sim->path, false);
}
BENCHMARK(BM_ExchangeSimulatorProcess)->Arg(30)->Arg(1000)->UseManualTime();

void BM_ExchangePaced(benchmark::State& state) {
    Served served(static_cast<std::size_t>(state.range(0)));
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    exchange_with(state, served.sim.socket_path(), true);
}
BENCHMARK(BM_ExchangePaced)
    ->Arg(30)
    ->Arg(1000)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();

void BM_ExchangeSimulatorProcessPaced(benchmark::State& state) {
    const auto sim = simulator_for(state);
    if (!sim) {
        return;
    }
    exchange_with(state, sim->path, true);
}
BENCHMARK(BM_ExchangeSimulatorProcessPaced)
    ->Arg(30)
    ->Arg(1000)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();

// What the typed text of Args(n, typed) is: 0 every row, 1 "fire".
const char* typed_text(const benchmark::State& state) {
    return state.range(1) == 0 ? "" : "fire";
}

// One keystroke as the picker makes it: get_matches, then poll_kept back to
// back with the processor given away before each ask, until Ready, the rows
// readable.
void BM_KeystrokeToRowsPaced(benchmark::State& state) {
    const Host* host = tessaly::bench::plugin(state);
    if (host == nullptr) {
        return;
    }
    const auto sim = simulator_for(state);
    if (!sim) {
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(TYPING_PACE);
        const auto start = Clock::now();
        const uint64_t id = host->get_matches(typed_text(state));
        KeptPoll poll = host->poll_kept(id);
        while (poll.state == PollState::Pending) {
            ::sched_yield();
            poll = host->poll_kept(id);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (poll.state != PollState::Ready) {
            state.SkipWithError("the keystroke's search was cancelled");
            return;
        }
        rows = poll.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_KeystrokeToRowsPaced)
    ->Args({30, 0})
    ->Args({30, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();

// The Ready poll alone, after its search has had time to end: Args(n, kept),
// kept 0 copying every row into the host's strings (poll), 1 keeping them
// (poll_kept); `release_us` is what giving kept rows back costs afterwards.
void BM_ReadyPoll(benchmark::State& state) {
    const Host* host = tessaly::bench::plugin(state);
    if (host == nullptr) {
        return;
    }
    const auto sim = simulator_for(state);
    if (!sim) {
        return;
    }
    const bool kept = state.range(1) == 1;
    std::size_t rows = 0;
    double released = 0;
    for (auto _ : state) {
        const uint64_t id = host->get_matches("");
        std::this_thread::sleep_for(TYPING_PACE);
        const auto start = Clock::now();
        PollState answer;
        if (kept) {
            KeptPoll poll = host->poll_kept(id);
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            answer = poll.state;
            rows = poll.rows.size();
            const auto release = Clock::now();
            poll.rows.release();
            released += std::chrono::duration<double, std::micro>(Clock::now() - release).count();
        } else {
            Poll poll = host->poll(id);
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            answer = poll.state;
            rows = poll.rows.size();
        }
        if (answer != PollState::Ready) {
            state.SkipWithError("the search had not answered within 30 ms");
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    if (kept) {
        state.counters["release_us"] = released / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_ReadyPoll)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();

}  // namespace
