// The window-list reader against simdjson's own DOM parse of the same bytes
// (which validates them and builds nothing we keep: our floor), against a bare
// look at every value through the DOM and On-Demand (what any reader of every
// value costs at the least), and the bare exchange with the in-process
// simulator.

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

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

// A session of today's releases as it is: among its windows an X11 title in
// Latin-1, which the reader mends to U+FFFD on every search while it is open.
void BM_WindowListParseTodaysSession(benchmark::State& state) {
    parse_repeatedly(state,
                     clients_reply(static_cast<std::size_t>(state.range(0)),
                                   tessaly::sim::Schema::Current, tessaly::sim::WindowKinds::RealSession),
                     tessaly::compositor::WindowSchema::Current);
}
BENCHMARK(BM_WindowListParseTodaysSession)->Arg(200)->Arg(1000)->Arg(10000);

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

// Every value of the document looked at once, by its type, and nothing kept:
// the least that reading a reply's every value through the DOM costs beside
// the parse, whatever the reader then does with them.
void visit(simdjson::dom::element v, std::size_t& seen) {
    switch (v.type()) {
        case simdjson::dom::element_type::ARRAY: {
            const simdjson::dom::array a = v.get_array().value_unsafe();
            for (simdjson::dom::element item : a) {
                visit(item, seen);
            }
            break;
        }
        case simdjson::dom::element_type::OBJECT: {
            const simdjson::dom::object o = v.get_object().value_unsafe();
            for (simdjson::dom::key_value_pair member : o) {
                seen += member.key.size();
                visit(member.value, seen);
            }
            break;
        }
        case simdjson::dom::element_type::STRING:
            seen += v.get_string().value_unsafe().size();
            break;
        case simdjson::dom::element_type::INT64:
            seen += static_cast<std::size_t>(v.get_int64().value_unsafe());
            break;
        case simdjson::dom::element_type::BOOL:
            seen += v.get_bool().value_unsafe() ? 1 : 0;
            break;
        default:
            ++seen;
    }
}

// With `look_at_values`, every value is looked at after the parse.
void dom_parse_repeatedly(benchmark::State& state, const std::string& bytes,
                          bool look_at_values = false) {
    const simdjson::padded_string reply(bytes);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(reply).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the reply");
            break;
        }
        benchmark::DoNotOptimize(root);
        if (look_at_values) {
            std::size_t seen = 0;
            visit(root, seen);
            benchmark::DoNotOptimize(seen);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_SimdjsonDomVisit(benchmark::State& state) {
    dom_parse_repeatedly(state, clients_reply(static_cast<std::size_t>(state.range(0))), true);
}
BENCHMARK(BM_SimdjsonDomVisit)->Arg(200)->Arg(1000);

void BM_SimdjsonDomVisitCurrentShape(benchmark::State& state) {
    dom_parse_repeatedly(state,
                         clients_reply(static_cast<std::size_t>(state.range(0)),
                                       tessaly::sim::Schema::Current),
                         true);
}
BENCHMARK(BM_SimdjsonDomVisitCurrentShape)->Arg(200)->Arg(1000);

// The same through the On-Demand API, which parses as it goes: every value
// read by its type (which is what checks it), every key unescaped.
simdjson::error_code visit_on_demand(simdjson::ondemand::value v, std::size_t& seen) {
    namespace od = simdjson::ondemand;
    od::json_type type;
    SIMDJSON_TRY(v.type().get(type));
    switch (type) {
        case od::json_type::array: {
            od::array a;
            SIMDJSON_TRY(v.get_array().get(a));
            for (auto item : a) {
                od::value inner;
                SIMDJSON_TRY(std::move(item).get(inner));
                SIMDJSON_TRY(visit_on_demand(inner, seen));
            }
            return simdjson::SUCCESS;
        }
        case od::json_type::object: {
            od::object o;
            SIMDJSON_TRY(v.get_object().get(o));
            for (auto member : o) {
                od::field field;
                SIMDJSON_TRY(std::move(member).get(field));
                std::string_view key;
                SIMDJSON_TRY(field.unescaped_key().get(key));
                seen += key.size();
                SIMDJSON_TRY(visit_on_demand(field.value(), seen));
            }
            return simdjson::SUCCESS;
        }
        case od::json_type::string: {
            std::string_view text;
            SIMDJSON_TRY(v.get_string().get(text));
            seen += text.size();
            return simdjson::SUCCESS;
        }
        case od::json_type::number: {
            od::number n;
            SIMDJSON_TRY(v.get_number().get(n));
            seen += static_cast<std::size_t>(n.get_number_type());
            return simdjson::SUCCESS;
        }
        case od::json_type::boolean: {
            bool b = false;
            SIMDJSON_TRY(v.get_bool().get(b));
            seen += b ? 1 : 0;
            return simdjson::SUCCESS;
        }
        case od::json_type::null: {
            bool null = false;
            SIMDJSON_TRY(v.is_null().get(null));
            return null ? simdjson::SUCCESS : simdjson::INCORRECT_TYPE;
        }
        default:
            // A kind later releases of the library may tell apart.
            break;
    }
    return simdjson::INCORRECT_TYPE;
}

void on_demand_visit_repeatedly(benchmark::State& state, const std::string& bytes) {
    const simdjson::padded_string reply(bytes);
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        simdjson::ondemand::document document;
        simdjson::ondemand::value root;
        std::size_t seen = 0;
        if (parser.iterate(reply).get(document) || document.get_value().get(root) ||
            visit_on_demand(root, seen)) {
            state.SkipWithError("simdjson refused the reply");
            break;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_SimdjsonOnDemandVisit(benchmark::State& state) {
    on_demand_visit_repeatedly(state, clients_reply(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_SimdjsonOnDemandVisit)->Arg(200)->Arg(1000);

void BM_SimdjsonOnDemandVisitCurrentShape(benchmark::State& state) {
    on_demand_visit_repeatedly(state, clients_reply(static_cast<std::size_t>(state.range(0)),
                                                    tessaly::sim::Schema::Current));
}
BENCHMARK(BM_SimdjsonOnDemandVisitCurrentShape)->Arg(200)->Arg(1000);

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
