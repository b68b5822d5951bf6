// A fatal failure that reaches an entry point or a table function ends the
// host process: after the failure's own description, the guard writes its
// location and two fixed lines, then exits with status 1 (not a signal).

#include <gtest/gtest.h>

#include <string_view>

#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;

// Matches standard error that ends in the guard's three writes, preceded by
// the failure's own description.
class GuardWrites : public ::testing::MatcherInterface<const std::string&> {
  public:
    bool MatchAndExplain(const std::string& err,
                         ::testing::MatchResultListener* listener) const override {
        static constexpr std::string_view TAIL =
            "\nAttempted to panic across the ffi boundary.\nAborting to handle the panic...\n\n";
        std::string_view rest = err;
        if (!rest.ends_with(TAIL)) {
            *listener << "standard error does not end in the guard's two fixed lines";
            return false;
        }
        rest.remove_suffix(TAIL.size());
        // Before them: "\nfile:" F "\nline:" N, after the failure's own description.
        size_t line = rest.rfind("\nline:");
        size_t file = rest.rfind("\nfile:", line);
        if (line == std::string_view::npos || file == std::string_view::npos) {
            *listener << "no \"\\nfile:\" and \"\\nline:\" location before them";
            return false;
        }
        std::string_view number = rest.substr(line + 6);
        std::string_view name = rest.substr(file + 6, line - file - 6);
        std::string_view description = rest.substr(0, file);
        bool digits = !number.empty() && number.find_first_not_of("0123456789") == number.npos;
        if (!digits || name.empty() || name.find('\n') != name.npos) {
            *listener << "malformed location \"" << name << ":" << number << "\"";
            return false;
        }
        if (description.find_first_not_of(" \n") == description.npos) {
            *listener << "no failure description before the guard's writes";
            return false;
        }
        *listener << "guard at " << name << ":" << number;
        return true;
    }
    void DescribeTo(std::ostream* os) const override {
        *os << "a failure description, then \"\\nfile:F\\nline:N\\n\", \"Attempted to panic "
               "across the ffi boundary.\\n\", \"Aborting to handle the panic...\\n\\n\"";
    }
};

::testing::Matcher<const std::string&> guard_writes() {
    return ::testing::MakeMatcher(new GuardWrites);
}

struct DeathCase {
    const char* name;
    void (*body)(const Host& host);
};

void PrintTo(const DeathCase& c, std::ostream* os) {
    *os << c.name;
}

const DeathCase DEATHS[] = {
    // A capacity of every addressable byte and more: the plugin's byte table
    // cannot satisfy it.
    {"ByteTableGrowOverflow",
     [](const Host& host) {
         boundary::PluginInfo info = host.plugin().info();
         info.name.inner.vtable->grow_capacity_to(&info.name.inner, UINT64_MAX,
                                                  boundary::GrowMode::exact);
     }},
    // target × 136 bytes overflows 64 bits.
    {"MatchTableGrowOverflow",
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
    {"PolledFailingJob",
     [](const Host& host) { (void)host.query("fatal", std::chrono::seconds(10)); }},
    {"FailingSelection",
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
        ::testing::ExitedWithCode(1), guard_writes());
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
