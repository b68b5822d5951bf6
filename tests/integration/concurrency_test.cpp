// Host threads overlapping the plugin the way the calling rule allows: init,
// info and handle_selection from any thread while one thread issues
// get_matches and poll, with superseded searches still running.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;

TEST(Overlap, SideCallsDuringSupersededSearches) {
    const Host& host = loaded(TESSALY_TESTBODIES_PATH);
    StringAccount before = settled_account(host_string_account().live());
    ConfigDir config("tessaly-overlap");
    const std::string& dir = config.path();

    std::atomic<bool> stop{false};
    std::atomic<int> bad_info{0};
    std::atomic<int> bad_select{0};
    std::vector<std::thread> side;
    for (int t = 0; t < 3; ++t) {
        side.emplace_back([&, t] {
            while (!stop.load()) {
                if (t == 0) {
                    host.init(dir);
                } else if (t == 1) {
                    Info info = host.info();
                    bad_info += info.name != "Tessaly" || info.icon != "help-about";
                } else {
                    auto s = host.select(body_row(7));
                    bad_select += !s || s.value().outcome != Outcome::Close;
                }
                std::this_thread::yield();
            }
        });
    }

    // Each round supersedes a running search and an instant one, then takes
    // the newest; every superseded worker runs on to its end unseen.
    for (int round = 0; round < 30; ++round) {
        uint64_t slow = host.get_matches("sleep:5");
        uint64_t quick = host.get_matches("rows:4");
        auto rows = host.query("rows:2", std::chrono::seconds(10));
        ASSERT_TRUE(rows) << rows.error();
        ASSERT_EQ(rows.value().size(), 2u);
        EXPECT_EQ(host.poll(slow).state, PollState::Cancelled);
        EXPECT_EQ(host.poll(quick).state, PollState::Cancelled);
    }
    stop = true;
    for (auto& t : side) {
        t.join();
    }
    EXPECT_EQ(bad_info.load(), 0);
    EXPECT_EQ(bad_select.load(), 0);

    StringAccount after = settled_account(before.live());
    EXPECT_EQ(after.live(), before.live());
    EXPECT_EQ(after.faults, before.faults);
    EXPECT_EQ(host.plugin_faults(), 0u);
}

// Globals have no destructors, so a process may end while searches still run.
TEST(Overlap, ProcessExitsCleanlyWhileSearchesRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The newest job keeps its joinable worker in the slot until polled, so a
    // thread sanitizer in the child would call the exit a thread leak.
    std::string tsan = "report_thread_leaks=0";
    if (const char* options = std::getenv("TSAN_OPTIONS")) {
        tsan = std::string(options) + " " + tsan;
    }
    ::setenv("TSAN_OPTIONS", tsan.c_str(), 1);
    EXPECT_EXIT(
        {
            const Host& host = loaded(TESSALY_TESTBODIES_PATH);
            for (int i = 0; i < 8; ++i) {
                (void)host.get_matches("sleep:300");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tessaly::host
