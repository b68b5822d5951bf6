// Searches while the settings are still being read: a launcher calls init
// and at once searches, and a settings read that hangs (a stalled home file
// system) must hold up the first of those searches by 200 ms at most and
// none of the ones after it. The frame runs the real search here, against
// the simulator; the init job is held before its read, as such a read holds
// it, by keeping the settings slot's lock. Each search is timed from
// get_matches to the poll that answers Ready. The counters are the first
// search's time and the mean of the four after it, in milliseconds, beside
// the same five searches once the read has ended.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "frame/frame.hpp"
#include "frame/globals.hpp"
#include "replies.hpp"
#include "search/search.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tessaly::bench::Served;

// An empty configuration directory of the benchmark's own.
struct ConfigDir {
    ConfigDir() {
        char pattern[] = "/tmp/tessaly-bench-config-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            path = pattern;
        }
    }
    ~ConfigDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// One keystroke through the frame, in milliseconds; none when it found no rows.
std::optional<double> keystroke_ms() {
    namespace boundary = tessaly::boundary;
    const auto began = Clock::now();
    const std::uint64_t id =
        tessaly::frame::get_matches(boundary::make_string("fire"), &tessaly::search::get_matches);
    boundary::PollResult polled = tessaly::frame::poll_matches(id);
    while (polled.tag == boundary::POLL_PENDING) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        polled = tessaly::frame::poll_matches(id);
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    if (polled.tag != boundary::POLL_READY) {
        return std::nullopt;
    }
    boundary::Owned<boundary::AbiVec<boundary::Match>> rows(polled.rows);
    if (rows.get().length == 0) {
        return std::nullopt;
    }
    return took;
}

void five_searches(benchmark::State& state, bool read_hangs) {
    Served served(30);
    ConfigDir config;
    if (!served.failure.empty() || config.path.empty()) {
        state.SkipWithError(served.failure.empty() ? "cannot make a configuration directory"
                                                   : served.failure.c_str());
        return;
    }
    // Lazily made process-wide state (the parser pool) is made here, untimed.
    if (!keystroke_ms()) {
        state.SkipWithError("the search found no rows: is the compositor reachable?");
        return;
    }
    double first = 0;
    double rest = 0;
    // init, then five searches; false when one found no rows.
    auto round = [&] {
        tessaly::frame::init(tessaly::boundary::make_string(config.path));
        if (!read_hangs) {
            // The read of an empty directory ends at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        double took[5];
        for (double& t : took) {
            const std::optional<double> ms = keystroke_ms();
            if (!ms) {
                return false;
            }
            t = *ms;
        }
        first = took[0];
        rest = (took[1] + took[2] + took[3] + took[4]) / 4;
        return true;
    };
    for (auto _ : state) {
        bool found = false;
        if (read_hangs) {
            const auto held = tessaly::frame::ZORVEX_INTERNAL_DATA.value.lock();
            found = round();
        } else {
            found = round();
        }
        if (!found) {
            state.SkipWithError("a search found no rows");
            return;
        }
        // The held init job reads and ends before the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    state.counters["first_ms"] = first;
    state.counters["next_four_ms"] = rest;
}

void BM_FiveSearchesDuringHungSettingsRead(benchmark::State& state) {
    five_searches(state, true);
}
BENCHMARK(BM_FiveSearchesDuringHungSettingsRead)->Iterations(3)->UseRealTime();

void BM_FiveSearchesAfterSettingsRead(benchmark::State& state) {
    five_searches(state, false);
}
BENCHMARK(BM_FiveSearchesAfterSettingsRead)->Iterations(3)->UseRealTime();

}  // namespace
