// Every string the host hands over (configuration directory, typed text, the
// strings of a chosen row) must come back through the host's own destructor
// exactly once, whichever way its job ends.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;

TEST(HostStringAccounting, EveryHandedOverStringComesBackOnce) {
    const Host& host = loaded(TESSALY_TESTBODIES_PATH);
    StringAccount before = settled_account(host_string_account().live());
    ConfigDir config("tessaly-accounting");
    const std::string& dir = config.path();

    host.init(dir);
    host.init(dir);
    // Ready, empty, superseded while running, superseded after finishing, failed.
    auto three = host.query("rows:3", std::chrono::seconds(10));
    ASSERT_TRUE(three) << three.error();
    auto none = host.query("", std::chrono::seconds(10));
    ASSERT_TRUE(none) << none.error();
    (void)host.get_matches("sleep:100");
    (void)host.get_matches("rows:2");
    // A worker that fails still releases its text as it unwinds.
    (void)host.get_matches("fatal");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto last = host.query("rows:1", std::chrono::seconds(10));
    ASSERT_TRUE(last) << last.error();
    // A row with every string present, then one with only its title.
    auto a = host.select(body_row(0));
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a.value().outcome, Outcome::Close);
    auto b = host.select(Row{"bare", std::nullopt, false, std::nullopt, std::nullopt});
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b.value().outcome, Outcome::Close);

    StringAccount after = settled_account(before.live());
    EXPECT_EQ(after.made - before.made, 2u + 6u + 3u + 1u);
    EXPECT_EQ(after.destroyed - before.destroyed, after.made - before.made);
    EXPECT_EQ(after.faults, before.faults);
    EXPECT_EQ(host.plugin_faults(), 0u);
}

}  // namespace
}  // namespace tessaly::host
