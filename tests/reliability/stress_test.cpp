// Many keystrokes against a compositor that answers in random pieces after a
// delay, while other threads call info, init and handle_selection as the
// calling rule allows. Every finished job must be handed over exactly once,
// every host string must come back exactly once, and nothing may leak or race
// (this suite also runs under LeakSanitizer and ThreadSanitizer).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "host.hpp"
#include "strings.hpp"
#include "support/plugin_host.hpp"

namespace {

using namespace std::chrono_literals;
using tessaly::host::Host;
using tessaly::host::PollState;
using tessaly::host::Row;
using tessaly::host::testing_support::loaded;
using tessaly::host::testing_support::poll_until_settled;
using tessaly::host::testing_support::settled_account;
using tessaly::host::testing_support::thread_count;

constexpr uint64_t KEYSTROKES = 20000;
constexpr size_t WINDOWS = 30;
constexpr uint64_t SEED = 11;

const char* const TEXTS[] = {"", "f", "fi", "fir", "fire", "k", "ki", "kit", "Term", "é", "x: y"};

struct ConfigDir {
    std::string path;
    ConfigDir() {
        char tmpl[] = "/tmp/tessaly-stress-XXXXXX";
        path = mkdtemp(tmpl);
        std::ofstream(path + "/tessaly.ron") << "Config(prefix: \"w \")\n";
    }
    ~ConfigDir() { std::filesystem::remove_all(path); }
};

// Runs `body` in a loop on its own thread until stopped.
class Overlap {
  public:
    template <class F>
    explicit Overlap(F body)
        : thread_([this, body] {
              while (!stop_.load(std::memory_order_relaxed)) {
                  body();
                  ++rounds_;
              }
          }) {}
    ~Overlap() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    uint64_t rounds() const { return rounds_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> rounds_{0};
    std::thread thread_;
};

TEST(Stress, KeystrokesWithOverlappingCallsHandEveryJobOverOnce) {
    tessaly::sim::Simulator sim;
    tessaly::sim::Behaviour noisy;
    noisy.clients_json = tessaly::sim::generate_clients_json(WINDOWS, SEED);
    noisy.random_chunks = true;
    noisy.chunk_bytes = 700;
    noisy.latency = 1ms;
    noisy.seed = SEED;
    sim.set_behaviour(noisy);
    ASSERT_TRUE(sim.start().ok());
    setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);

    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const auto pids = tessaly::sim::generated_pids(WINDOWS, SEED);
    ConfigDir config;
    const uint64_t strings_before = tessaly::host::host_string_account().live();

    std::vector<uint8_t> ready_count(KEYSTROKES, 0);
    {
        Overlap infos([&] {
            auto info = host.info();
            ASSERT_EQ(info.name, "Tessaly");
            ASSERT_EQ(info.icon, "help-about");
        });
        Overlap inits([&] {
            host.init(config.path);
            std::this_thread::sleep_for(2ms);
        });
        std::mt19937_64 pick(SEED);
        Overlap selections([&] {
            Row row{"Hyprland", "a: b", false, "a",
                    static_cast<uint64_t>(pids[pick() % pids.size()])};
            auto selected = host.select(row);
            ASSERT_TRUE(selected.ok());
            ASSERT_EQ(selected.value().outcome, tessaly::host::Outcome::Close);
            std::this_thread::sleep_for(1ms);
        });

        std::mt19937_64 rng(SEED);
        for (uint64_t i = 0; i < KEYSTROKES; ++i) {
            const uint64_t id = host.get_matches(TEXTS[i % std::size(TEXTS)]);
            ASSERT_EQ(id, i);
            for (int polls = static_cast<int>(rng() % 4); polls > 0; --polls) {
                auto p = host.poll(id);
                if (p.state == PollState::Ready) {
                    ASSERT_EQ(++ready_count[id], 1) << "job " << id << " handed over twice";
                    ASSERT_EQ(host.poll(id).state, PollState::Cancelled);
                    break;
                }
                ASSERT_EQ(p.state, PollState::Pending);
            }
            // An older job is never handed over once a newer one exists.
            if (id > 0) {
                ASSERT_EQ(host.poll(id - 1).state, PollState::Cancelled);
            }
        }
        const uint64_t last = KEYSTROKES - 1;
        if (ready_count[last] == 0) {
            auto p = poll_until_settled(host, last, 30s);
            ASSERT_EQ(p.state, PollState::Ready);
            ready_count[last] = 1;
        }
        EXPECT_GT(infos.rounds(), 0u);
        EXPECT_GT(inits.rounds(), 0u);
        EXPECT_GT(selections.rounds(), 0u);
    }

    // Superseded searches are told to give up and end on their own; each gives
    // back its text.
    auto account = settled_account(strings_before, 60s);
    EXPECT_EQ(account.live(), strings_before);
    EXPECT_EQ(account.faults, 0u);
    EXPECT_EQ(host.plugin_faults(), 0u);
}

// A compositor that accepts and never answers: every worker waiting on it is
// released by the exchange's time bound, and its thread ends.
TEST(Stress, HangingCompositorReleasesEveryWorker) {
    tessaly::sim::Simulator sim;
    tessaly::sim::Behaviour hang;
    hang.fault = tessaly::sim::Fault::NeverAnswer;
    sim.set_behaviour(hang);
    ASSERT_TRUE(sim.start().ok());
    setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);

    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const uint64_t strings_before = tessaly::host::host_string_account().live();
    const size_t threads_before = thread_count();

    constexpr int JOBS = 64;
    uint64_t last = 0;
    for (int i = 0; i < JOBS; ++i) {
        last = host.get_matches("fire");
    }
    auto start = std::chrono::steady_clock::now();
    auto p = poll_until_settled(host, last, 30s);
    ASSERT_EQ(p.state, PollState::Ready);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);

    auto account = settled_account(strings_before, 30s);
    EXPECT_EQ(account.live(), strings_before);

    // Worker threads and the simulator's connection threads all end once the
    // bound has released the workers.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (thread_count() > threads_before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LE(thread_count(), threads_before);
}

}  // namespace
