// A fatal failure that reaches an entry point or a table function ends the
// host process: after the failure's own description, the guard writes its
// location (the guarded function's definition) and two fixed lines, then
// exits with status 1 (not a signal).

#include <gtest/gtest.h>

#include <string_view>

#include "support/guard_writes.hpp"
#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;

struct DeathCase {
    const char* name;
    const char* guarded;  // the function whose guard ends the process
    void (*body)(const Host& host);
};

void PrintTo(const DeathCase& c, std::ostream* os) {
    *os << c.name;
}

const DeathCase DEATHS[] = {
    // A capacity of every addressable byte and more: the plugin's byte table
    // cannot satisfy it.
    {"ByteTableGrowOverflow", "table_grow",
     [](const Host& host) {
         boundary::PluginInfo info = host.plugin().info();
         info.name.inner.vtable->grow_capacity_to(&info.name.inner, UINT64_MAX,
                                                  boundary::GrowMode::exact);
     }},
    // target × 136 bytes overflows 64 bits.
    {"MatchTableGrowOverflow", "table_grow",
     [](const Host& host) {
         uint64_t id = host.get_matches("rows:1");
         boundary::PollResult r = host.plugin().poll_matches(id);
         while (r.tag == boundary::POLL_PENDING) {
             std::this_thread::sleep_for(std::chrono::microseconds(200));
             r = host.plugin().poll_matches(id);
         }
         if (r.tag != boundary::POLL_READY) {
             std::_Exit(3);
         }
         r.rows.vtable->grow_capacity_to(&r.rows, UINT64_MAX / 100, boundary::GrowMode::at_least);
     }},
    {"PolledFailingJob", "zorvex_internal_poll_matches",
     [](const Host& host) { (void)host.query("fatal", std::chrono::seconds(10)); }},
    {"FailingSelection", "zorvex_internal_handle_selection",
     [](const Host& host) {
         (void)host.select(Row{"fatal", std::nullopt, false, std::nullopt, uint64_t{1}});
     }},
};

class Guard : public ::testing::TestWithParam<DeathCase> {};

TEST_P(Guard, EndsTheProcessWithItsThreeWritesAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GetParam().body(loaded(TESSALY_TESTBODIES_PATH));
            std::_Exit(4);  // the failure did not end the process
        },
        ::testing::ExitedWithCode(1), guard_writes(GetParam().guarded));
}

INSTANTIATE_TEST_SUITE_P(Cases, Guard, ::testing::ValuesIn(DEATHS),
                         [](const auto& info) { return std::string(info.param.name); });

// A failing job that is superseded is dropped with its cell; the process goes on.
TEST(Guard, SupersededFailingJobIsDiscarded) {
    const Host& host = loaded(TESSALY_TESTBODIES_PATH);
    uint64_t failing = host.get_matches("fatal");
    auto rows = host.query("rows:1", std::chrono::seconds(10));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(host.poll(failing).state, PollState::Cancelled);
}

}  // namespace
}  // namespace tessaly::host
