// Several exchanges at once, as overlapping searches and a focus make them.

#include <thread>

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

using namespace std::chrono_literals;

using ConcurrentRequests = testing::SimulatorTest;

TEST_F(ConcurrentRequests, OverlappingFetchesAndFocusesEachGetTheirOwnReply) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(300, 21);
    // Replies arrive in pieces and with a delay, so that exchanges from different threads overlap.
    b.random_chunks = true;
    b.chunk_bytes = 9000;
    b.latency = 2ms;
    behave(b);
    const auto pids = sim::generated_pids(300, 21);

    constexpr int THREADS = 8;
    constexpr int ROUNDS = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                // About a third of the calls focus a window and the rest fetch the list, shifted
                // by thread so that both kinds run at once.
                if ((t + i) % 3 == 0) {
                    const auto pid =
                        static_cast<std::uint32_t>(pids[(t * ROUNDS + i) % pids.size()]);
                    if (!focus_window(WindowSelector::process_id(pid)).ok()) {
                        // Threads only count failures in an atomic; the check is made once, after
                        // all have been joined.
                        ++failures;
                    }
                } else {
                    auto windows = fetch_window_list();
                    if (!windows.ok() || windows.value().size() != pids.size()) {
                        ++failures;
                    }
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // 8 threads of 15 rounds make 120 requests, so each call must send exactly one: a retry or a
    // shared reply would change the count.
    EXPECT_EQ(sim_->requests().size(), static_cast<std::size_t>(THREADS * ROUNDS));
}

TEST_F(ConcurrentRequests, HangingExchangesEndAtTheirBoundWhileOthersProceed) {
    behave(with_fault(sim::Fault::NeverAnswer));
    set_exchange_timeout(300ms);
    std::vector<std::thread> stuck;
    std::atomic<int> timed_out{0};
    for (int i = 0; i < 4; ++i) {
        stuck.emplace_back([&] {
            auto reply = compositor_exchange(sim_->socket_path(), {"clients", RequestFlag::Json}, testing::list_options());
            // Only a timeout counts, so an exchange that fails for another reason shows up as a
            // missing one in the final check.
            if (!reply.ok() && reply.error().os_error == ETIMEDOUT) {
                ++timed_out;
            }
        });
    }
    // All four requests must have arrived before the behaviour changes below, or a late one would
    // be answered with the empty list instead of hanging.
    while (sim_->requests().size() < 4) {
        std::this_thread::sleep_for(1ms);
    }
    behave(raw("[]"));
    // This fetch must succeed without waiting for the stuck exchanges, which are joined only
    // afterwards.
    auto windows = fetch_window_list();
    EXPECT_TRUE(windows.ok());
    for (auto& t : stuck) {
        t.join();
    }
    // The bound is set outside the simulator, so it is raised again by hand, and only after the
    // threads that depend on the short one have ended.
    set_exchange_timeout(5000ms);
    EXPECT_EQ(timed_out.load(), 4);
}

TEST(SimulatorLifetime, StartAndStopWhileClientsHammerIt) {
    for (int round = 0; round < 5; ++round) {
        sim::Behaviour b;
        b.latency = 1ms;
        auto s = std::make_unique<sim::Simulator>(sim::SimulatorOptions{{}, {}, b});
        // The assertion comes before any thread starts, since returning early with unjoined
        // threads would end the process.
        ASSERT_TRUE(s->start().ok());
        // The clients use this copy of the path, because they go on after the simulator is
        // destroyed.
        const std::string path = s->socket_path();
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int i = 0; i < 4; ++i) {
            clients.emplace_back([&] {
                while (!stop) {
                    (void)compositor_exchange(path, {"clients", RequestFlag::Json}, testing::list_options()).ok();
                }
            });
        }
        std::this_thread::sleep_for(20ms);
        // The simulator goes while the clients are still sending, and stop is set only afterwards.
        // Exchanges may fail from here on, which is why their results are ignored.
        s.reset();
        stop = true;
        for (auto& c : clients) {
            c.join();
        }
    }
}

// Readers share their parsers: each takes one, reads and gives it back, and
// replies of every size may be read at once.
TEST(ConcurrentReaders, ReadersOfEverySizeAtOnceEachReadTheirOwnReply) {
    const std::vector<std::size_t> sizes = {0, 1, 30, 1000};
    std::vector<std::string> replies;
    for (std::size_t n : sizes) {
        replies.push_back(sim::generate_clients_json(n, 7));
    }
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                // In round i, thread t reads reply (t + i) % 4, so neighbouring threads work on
                // different sizes and each thread moves through all four.
                const std::size_t which = static_cast<std::size_t>(t + i) % sizes.size();
                auto windows = parse_window_list(replies[which]);
                // The sizes all differ, so a reader that got another thread's result would show a
                // wrong count.
                if (!windows.ok() || windows.value().size() != sizes[which]) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace tessaly::compositor
