// The window-list reader against simdjson's own DOM parse of the same bytes
// (which validates them and builds nothing we keep: our floor), and the bare
// exchange with the in-process simulator; and replies that mislead the
// reader's cutting into pieces.

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "compositor-sim/simulator.hpp"
#include "compositor/compositor.hpp"
#include "replies.hpp"

namespace {

using tessaly::bench::clients_reply;
using tessaly::bench::Place;
using tessaly::bench::Served;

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
    parse_repeatedly(
        state,
        clients_reply(static_cast<std::size_t>(state.range(0)), tessaly::sim::Schema::Current),
        tessaly::compositor::WindowSchema::Current);
}
BENCHMARK(BM_WindowListParseCurrentShape)->Arg(30)->Arg(1000)->Arg(10000);

// Where a window's title starts, just past this, in a reply as the
// simulator writes it.
constexpr std::string_view TITLE = "\"title\": \"";

// The same, every title starting with "},{", which looks like the end of a
// window to the reader that cuts a reply into pieces. Such a reply is read
// whole after a piece has proved the guess wrong: this is what the wrong
// guess costs, against BM_WindowListParseCurrentShape.
void BM_WindowListParseDecoyCuts(benchmark::State& state) {
    std::string reply =
        clients_reply(static_cast<std::size_t>(state.range(0)), tessaly::sim::Schema::Current);
    for (std::size_t at = reply.find(TITLE); at != std::string::npos;
         at = reply.find(TITLE, at + TITLE.size())) {
        reply.insert(at + TITLE.size(), "},{");
    }
    parse_repeatedly(state, reply, tessaly::compositor::WindowSchema::Current);
}
BENCHMARK(BM_WindowListParseDecoyCuts)->Arg(1000)->Arg(10000);

// 1000 windows, the middle one's title 16 MiB of '}': each of them stops the
// look for a piece's end. Against the same reply with a title of as many
// 'x' (range 0).
void BM_WindowListParseBraceTitle(benchmark::State& state) {
    std::string reply = clients_reply(1000, tessaly::sim::Schema::Current);
    std::size_t at = 0;
    for (int n = 0; n < 500; ++n) {
        at = reply.find(TITLE, at) + TITLE.size();
    }
    reply.insert(at, std::size_t{16} << 20, state.range(0) == 1 ? '}' : 'x');
    parse_repeatedly(state, reply, tessaly::compositor::WindowSchema::Current);
}
BENCHMARK(BM_WindowListParseBraceTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_SimdjsonDomParse)->Arg(30)->Arg(1000)->Arg(10000);

void BM_SimdjsonDomParseCurrentShape(benchmark::State& state) {
    dom_parse_repeatedly(state, clients_reply(static_cast<std::size_t>(state.range(0)),
                                              tessaly::sim::Schema::Current));
}
BENCHMARK(BM_SimdjsonDomParseCurrentShape)->Arg(30)->Arg(1000)->Arg(10000);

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
BENCHMARK(BM_Exchange)->Arg(30)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// At the runtime directory, in today's shape.
void BM_ExchangeCurrentShape(benchmark::State& state) {
    exchange_repeatedly(state, Place::Current);
}
BENCHMARK(BM_ExchangeCurrentShape)->Arg(30)->Arg(1000)->Arg(10000)->UseRealTime();

}  // namespace
