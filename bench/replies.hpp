#pragma once
// The generated window-list replies every benchmark reads, so that parsing,
// the bare exchange, whole searches and selections are measured over the same
// bytes, and the simulator that serves them: at the /tmp place in the older
// releases' shape, or at the runtime directory in today's.

#include <simdjson.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "compositor-sim/simulator.hpp"
#include "compositor/exchange/socket.hpp"

namespace tessaly::bench {

inline constexpr std::uint64_t REPLY_SEED = 2024;

// `n` realistic windows as the compositor prints them in `schema`'s shape,
// of `kinds`; made once per n, shape and kinds.
inline const std::string& clients_reply(std::size_t n, sim::Schema schema = sim::Schema::Classic,
                                        sim::WindowKinds kinds = sim::WindowKinds::Common) {
    static std::map<std::tuple<std::size_t, sim::Schema, sim::WindowKinds>, std::string> replies;
    auto it = replies.find({n, schema, kinds});
    if (it == replies.end()) {
        it = replies
                 .emplace(std::tuple{n, schema, kinds},
                          sim::generate_clients_json(n, REPLY_SEED, schema, kinds))
                 .first;
    }
    return it->second;
}

// Where the simulator serves, and so which shape it writes.
enum class Place {
    // /tmp/hypr/<signature>/, the older releases' shape.
    Classic,
    // $XDG_RUNTIME_DIR/hypr/<signature>/ (nothing under /tmp), today's shape.
    Current,
};

// A runtime directory of the benchmark's own, removed with it.
struct RuntimeDir {
    RuntimeDir() {
        char pattern[] = "/tmp/tessaly-bench-runtime-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            path = pattern;
        }
    }
    ~RuntimeDir() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;

    std::string path;
};

// A simulator serving `n` generated windows at `place`, with the plugin
// pointed at it. Only this thread's benchmark runs, and each search ends
// before the next starts, so no search reads the environment while it changes.
// The simulator answering j/clients with `reply`, at /tmp, with the plugin
// pointed at it.
struct ServedReply {
    explicit ServedReply(std::string bytes) : reply(std::move(bytes)) {
        sim::Behaviour behaviour;
        behaviour.clients_json = reply;
        sim.set_behaviour(std::move(behaviour));
        if (auto started = sim.start(); !started) {
            failure = started.error();
            return;
        }
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
    }
    ~ServedReply() { ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE"); }

    std::string reply;
    sim::Simulator sim;
    std::string failure;
};

struct Served {
    explicit Served(std::size_t n, Place place = Place::Classic,
                    sim::WindowKinds kinds = sim::WindowKinds::Common)
        : sim(options(n, place, kinds, runtime)) {
        if (place == Place::Current && runtime.path.empty()) {
            failure = "cannot make a runtime directory";
            return;
        }
        auto started = sim.start();
        if (!started) {
            failure = started.error();
            return;
        }
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
        if (place == Place::Current) {
            ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        }
    }
    ~Served() {
        ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    static sim::Schema schema_of(Place place) {
        return place == Place::Current ? sim::Schema::Current : sim::Schema::Classic;
    }

    static sim::SimulatorOptions options(std::size_t n, Place place, sim::WindowKinds kinds,
                                         const RuntimeDir& runtime) {
        sim::SimulatorOptions o;
        o.behaviour.clients_json = clients_reply(n, schema_of(place), kinds);
        if (place == Place::Current) {
            o.runtime_dir = runtime.path;
        }
        return o;
    }

    // Declared first: the simulator serves inside it.
    RuntimeDir runtime;
    sim::Simulator sim;
    std::string failure;
};

// An exchange as the search makes it: into a buffer kept from the last reply,
// with room for the parser's padding behind it.
struct KeptExchange {
    KeptExchange() {
        options.into = &kept;
        options.tail_room = simdjson::SIMDJSON_PADDING;
    }
    KeptExchange(const KeptExchange&) = delete;
    KeptExchange& operator=(const KeptExchange&) = delete;

    compositor::ReplyBuffer kept;
    compositor::ExchangeOptions options{compositor::reply_bounds().window_list};
};

}  // namespace tessaly::bench
