// The least a search at the runtime-directory socket can cost: the same
// exchange (into a buffer kept from the last reply), then a walk that reads
// only what a row needs (class, title and pid) with one reused parser, checks
// nothing else, and scores each window's text without making a string for it. The whole search is measured against
// this (BM_SearchCurrentShape in bm_search.cpp), over the same bytes.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "compositor/compositor.hpp"
#include "fuzzy/matcher.hpp"
#include "replies.hpp"

namespace {

namespace od = simdjson::ondemand;
using tessaly::bench::Place;
using tessaly::bench::Served;

struct Floor {
    od::parser parser;
    // The window's text is put together here, in one buffer kept for every
    // window, so scoring it allocates nothing.
    std::string text;
    tessaly::fuzzy::VorloMatcherV2 scorer;
};

// The windows that match `pattern` in one reply, or -1 when it cannot be read.
std::int64_t matches_in(Floor& floor, tessaly::compositor::ReplyBuffer& reply,
                        const tessaly::fuzzy::PreparedPattern& pattern) {
    od::document doc;
    if (floor.parser.iterate(reply.bytes.data(), reply.size, reply.bytes.capacity()).get(doc)) {
        return -1;
    }
    od::array windows;
    if (doc.get_array().get(windows)) {
        return -1;
    }
    std::int64_t found = 0;
    for (auto element : windows) {
        od::object window;
        if (element.get_object().get(window)) {
            return -1;
        }
        std::string_view class_;
        std::string_view title;
        std::int64_t pid = 0;
        for (auto field : window) {
            od::raw_json_string key;
            if (field.key().get(key)) {
                return -1;
            }
            if (key == "class") {
                if (field.value().get_string().get(class_)) {
                    return -1;
                }
            } else if (key == "title") {
                if (field.value().get_string().get(title)) {
                    return -1;
                }
            } else if (key == "pid") {
                if (field.value().get_int64().get(pid)) {
                    return -1;
                }
            }
        }
        if (class_.empty() && title.empty()) {
            continue;
        }
        // Decoded strings stay where the parser put them until the next reply.
        floor.text.assign(class_).append(": ").append(title);
        if (floor.scorer.fuzzy_match(floor.text, pattern)) {
            benchmark::DoNotOptimize(pid);
            ++found;
        }
    }
    return found;
}

void BM_SearchFloor(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Served served(n, Place::Current);
    if (!served.failure.empty()) {
        state.SkipWithError(served.failure.c_str());
        return;
    }
    const std::string path = served.sim.socket_path();
    tessaly::bench::KeptExchange exchange;
    exchange.options.check_utf8 = false;  // the parser checks it
    Floor floor;
    const tessaly::fuzzy::PreparedPattern pattern = floor.scorer.prepare("fire");
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto reply = tessaly::compositor::compositor_exchange(
            path, {"clients", tessaly::compositor::RequestFlag::Json}, exchange.options);
        if (!reply.ok()) {
            state.SkipWithError(reply.error().debug().c_str());
            return;
        }
        rows = matches_in(floor, exchange.kept, pattern);
        if (rows < 0) {
            state.SkipWithError("the floor's walk could not read the reply");
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(
        state.iterations() * tessaly::bench::clients_reply(n, Served::schema_of(Place::Current)).size()));
}
BENCHMARK(BM_SearchFloor)->Arg(30)->Arg(200)->Arg(1000)->Arg(10000)->UseRealTime();

}  // namespace
