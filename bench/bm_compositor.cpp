// The window-list reader against simdjson's own DOM parse of the same bytes
// (which validates them and builds nothing we keep: our floor), and the bare
// exchange with the in-process simulator.

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>

#include <map>
#include <memory>

#include "compositor-sim/simulator.hpp"
#include "compositor/compositor.hpp"
#include "replies.hpp"

namespace {

using tessaly::bench::clients_reply;

// The reader as the search runs it: over the reply as the exchange hands it
// over, with simdjson's padding in the room the exchange leaves behind it, so
// nothing is copied. The lists share the one reply, as a list shares the
// reply it borrows from.
void parse_repeatedly(benchmark::State& state, const std::string& reply,
                      tessaly::compositor::WindowSchema schema) {
    std::string received;
    received.reserve(reply.size() + simdjson::SIMDJSON_PADDING);
    received = reply;
    const tessaly::compositor::PaddedReply padded =
        tessaly::compositor::pad_reply(std::move(received));
    for (auto _ : state) {
        auto windows = tessaly::compositor::read_window_list(padded, schema);
        if (!windows.ok()) {
            state.SkipWithError(windows.error().debug().c_str());
            break;
        }
        benchmark::DoNotOptimize(windows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_WindowListParse(benchmark::State& state) {
    parse_repeatedly(state, clients_reply(static_cast<std::size_t>(state.range(0))),
                     tessaly::compositor::WindowSchema::Classic);
}
BENCHMARK(BM_WindowListParse)->Arg(30)->Arg(1000)->Arg(10000);

// The same windows in the shape today's releases write, read by that shape's
// rules: more keys to skip, and "fullscreen" as an integer.
void BM_WindowListParseCurrentShape(benchmark::State& state) {
    parse_repeatedly(state,
                     tessaly::sim::generate_clients_json(static_cast<std::size_t>(state.range(0)),
                                                         tessaly::bench::REPLY_SEED,
                                                         tessaly::sim::Schema::Current),
                     tessaly::compositor::WindowSchema::Current);
}
BENCHMARK(BM_WindowListParseCurrentShape)->Arg(30)->Arg(1000)->Arg(10000);

void BM_SimdjsonDomParse(benchmark::State& state) {
    const simdjson::padded_string reply(clients_reply(static_cast<std::size_t>(state.range(0))));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(reply).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the reply");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_SimdjsonDomParse)->Arg(30)->Arg(1000)->Arg(10000);

void BM_Exchange(benchmark::State& state) {
    tessaly::sim::Behaviour behaviour;
    behaviour.clients_json = clients_reply(static_cast<std::size_t>(state.range(0)));
    tessaly::sim::Simulator sim(tessaly::sim::SimulatorOptions{{}, {}, behaviour});
    if (auto started = sim.start(); !started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    const std::string path = sim.socket_path();
    for (auto _ : state) {
        auto reply = tessaly::compositor::compositor_exchange(
            path, {"clients", tessaly::compositor::RequestFlag::Json});
        if (!reply.ok()) {
            state.SkipWithError(reply.error().debug().c_str());
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * behaviour.clients_json.size()));
}
BENCHMARK(BM_Exchange)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

}  // namespace
