// The rows of a Ready poll read where the plugin put them: the same values a
// copying poll gives, held until their holder lets them go, and a vector the
// plugin got wrong counted as its fault rather than read.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;

KeptPoll kept_until_settled(const Host& host, uint64_t id) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    KeptPoll p = host.poll_kept(id);
    while (p.state == PollState::Pending && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        p = host.poll_kept(id);
    }
    return p;
}

TEST(KeptRows, HoldTheRowsACopyingPollGivesUntilReleased) {
    const Host& host = loaded(TESSALY_TESTBODIES_PATH);
    const uint64_t faults = host.plugin_faults();
    KeptPoll first = kept_until_settled(host, host.get_matches("rows:3"));
    ASSERT_EQ(first.state, PollState::Ready);
    // A newer answer taken while the older one is still held, as a picker
    // draws the new rows before it gives the old ones back.
    KeptPoll second = kept_until_settled(host, host.get_matches("rows:2"));
    ASSERT_EQ(second.state, PollState::Ready);

    KeptRows moved = std::move(first.rows);
    EXPECT_TRUE(first.rows.empty());
    ASSERT_EQ(moved.size(), 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(moved[i].copy(), body_row(i));
    }
    ASSERT_EQ(second.rows.size(), 2u);
    EXPECT_EQ(second.rows[1].copy(), body_row(1));

    moved = std::move(second.rows);  // the older rows go here
    EXPECT_EQ(moved.size(), 2u);
    moved.release();
    EXPECT_TRUE(moved.empty());
    moved.release();  // nothing is left to destroy twice
    EXPECT_EQ(host.plugin_faults(), faults);
}

TEST(KeptRows, AnImpossibleVectorShowsNoRowsAndCountsAsThePluginsFault) {
    const Host& host = loaded(TESSALY_TESTBODIES_PATH);
    const uint64_t faults = host.plugin_faults();
    // A null buffer with a length, and no table to destroy it through.
    boundary::AbiVec<boundary::Match> rows{nullptr, 2, 0, nullptr};
    {
        KeptRows kept(rows);
        EXPECT_TRUE(kept.empty());
    }
    EXPECT_EQ(host.plugin_faults(), faults + 2);
}

}  // namespace
}  // namespace tessaly::host
