// The window-list reader against simdjson's own DOM parse of the same bytes
// (which validates them and builds nothing we keep: our floor), and the bare
// exchange with the in-process simulator.

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "compositor-sim/simulator.hpp"
#include "compositor/compositor.hpp"
#include "replies.hpp"

namespace {

using tessaly::bench::clients_reply;
using tessaly::bench::Place;
using tessaly::bench::Served;

// The reader over a copy of the reply, as parse_window_list makes one.
void parse_repeatedly(benchmark::State& state, const std::string& reply,
                      tessaly::compositor::WindowSchema schema) {
    for (auto _ : state) {
        auto windows = tessaly::compositor::parse_window_list(reply, schema);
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
BENCHMARK(BM_WindowListParse)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000);

// The same windows in the shape today's releases write, read by that shape's
// rules: more keys to skip, and "fullscreen" as an integer.
void BM_WindowListParseCurrentShape(benchmark::State& state) {
    parse_repeatedly(
        state,
        clients_reply(static_cast<std::size_t>(state.range(0)), tessaly::sim::Schema::Current),
        tessaly::compositor::WindowSchema::Current);
}
BENCHMARK(BM_WindowListParseCurrentShape)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000);

// A reply refused at its last byte: the document reader refuses it, and the
// walk that finds the fault's place (simdjson's On-Demand API, checking every
// value as the document reader does) runs over all of it. This is what
// reading every value through On-Demand would cost each search.
void BM_WindowListRefusedAtItsEnd(benchmark::State& state) {
    const std::string reply = clients_reply(static_cast<std::size_t>(state.range(0))) + " x";
    for (auto _ : state) {
        auto windows = tessaly::compositor::parse_window_list(reply);
        if (windows.ok()) {
            state.SkipWithError("the reply was not refused");
            break;
        }
        benchmark::DoNotOptimize(windows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_WindowListRefusedAtItsEnd)->Arg(1000);

void dom_parse_repeatedly(benchmark::State& state, const std::string& bytes) {
    const simdjson::padded_string reply(bytes);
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

void BM_SimdjsonDomParse(benchmark::State& state) {
    dom_parse_repeatedly(state, clients_reply(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_SimdjsonDomParse)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000);

void BM_SimdjsonDomParseCurrentShape(benchmark::State& state) {
    dom_parse_repeatedly(state, clients_reply(static_cast<std::size_t>(state.range(0)),
                                              tessaly::sim::Schema::Current));
}
BENCHMARK(BM_SimdjsonDomParseCurrentShape)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000);

// The exchange alone: connect to the simulator's socket, send, receive the
// reply into a buffer kept from the last one (as the search's is kept with its
// parser) and check its UTF-8.
void exchange_repeatedly(benchmark::State& state, Place place) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n, place);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    const std::string path = served.sim.socket_path();
    tessaly::bench::KeptExchange exchange;
    for (auto _ : state) {
        auto reply = tessaly::compositor::compositor_exchange(
            path, {"clients", tessaly::compositor::RequestFlag::Json}, exchange.options);
        if (!reply.ok()) {
            state.SkipWithError(reply.error().debug().c_str());
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(
        state.iterations() * clients_reply(n, Served::schema_of(place)).size()));
}

void BM_Exchange(benchmark::State& state) {
    exchange_repeatedly(state, Place::Classic);
}
BENCHMARK(BM_Exchange)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// At the runtime directory, in today's shape.
void BM_ExchangeCurrentShape(benchmark::State& state) {
    exchange_repeatedly(state, Place::Current);
}
BENCHMARK(BM_ExchangeCurrentShape)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000)->UseRealTime();

}  // namespace
