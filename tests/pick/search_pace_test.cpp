// When the picker asks a running search again, and whether it gives the
// processor away before asking.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "search_pace.hpp"

namespace tessaly::pick {
namespace {

using std::chrono::microseconds;

// One row of the Pace suite. `name` also becomes the gtest case name through the lambda at the
// instantiation, so it must be unique and hold only characters gtest accepts there.
struct PaceCase {
    const char* name;
    WaitStyle style;
    microseconds since_start;  // when the search was found still running
    microseconds next_ask;     // how long after that the next ask comes
    bool yields;
};

// gtest finds this by argument-dependent lookup, so a failing row prints its name instead of the
// struct's raw bytes.
void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.name;
}

class Pace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pace, AsksAgainAfterThisLongAndYieldsOnlyWhileSpinning) {
    const PaceCase& c = GetParam();
    SearchPace pace(c.style);
    // An arbitrary fixed instant: the pace is handed its times, so the expectations don't depend
    // on how fast the test runs.
    const SearchPace::Clock::time_point start{std::chrono::seconds(100)};
    const auto first = pace.started(start);
    EXPECT_EQ(first - start, c.style == WaitStyle::Spin ? microseconds(0) : microseconds(200));
    const auto now = start + c.since_start;
    // `pending` returns a point in time, not a delay, hence the subtraction. For Spin found
    // running at 3000 microseconds it must return `now` plus 200.
    EXPECT_EQ(pace.pending(now) - now, c.next_ask);
    EXPECT_EQ(pace.yields(now), c.yields);
}

// The 2999 and 3000 rows pin both sides of the limit: at exactly three milliseconds Spin already
// waits 200 microseconds and no longer yields.
INSTANTIATE_TEST_SUITE_P(
    Styles, Pace,
    ::testing::Values(PaceCase{"SpinAsksAtOnceAtTheStart", WaitStyle::Spin, microseconds(0),
                               microseconds(0), true},
                      PaceCase{"SpinAsksAtOnceJustBeforeThreeMilliseconds", WaitStyle::Spin,
                               microseconds(2999), microseconds(0), true},
                      PaceCase{"SpinFallsBackTo200MicrosecondsAtThreeMilliseconds", WaitStyle::Spin,
                               microseconds(3000), microseconds(200), false},
                      PaceCase{"SpinStaysAt200MicrosecondsForASlowSearch", WaitStyle::Spin,
                               microseconds(5'000'000), microseconds(200), false},
                      PaceCase{"IntervalAsksEvery200MicrosecondsFromTheStart", WaitStyle::Interval,
                               microseconds(0), microseconds(200), false},
                      PaceCase{"IntervalNeverYields", WaitStyle::Interval, microseconds(1000),
                               microseconds(200), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct StyleCase {
    const char* setting;  // null: unset
    WaitStyle style;
};

class StyleFromEnvironment : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleFromEnvironment, NamesTheWay) {
    const char* setting = GetParam().setting;
    // An unset variable and an empty one differ, so null takes `unsetenv` rather than setting an
    // empty string.
    if (setting == nullptr) {
        ::unsetenv("TESSALY_PICK_WAIT");
    } else {
        ::setenv("TESSALY_PICK_WAIT", setting, 1);
    }
    // EXPECT rather than ASSERT lets a failing row still reach the `unsetenv` below, so its
    // setting doesn't leak into later tests of this process.
    EXPECT_EQ(wait_style_from_environment(), GetParam().style);
    ::unsetenv("TESSALY_PICK_WAIT");
}

// "sleep" stands for an unrecognised setting, which must give Spin just as an unset variable does.
INSTANTIATE_TEST_SUITE_P(Settings, StyleFromEnvironment,
                         ::testing::Values(StyleCase{nullptr, WaitStyle::Spin},
                                           StyleCase{"spin", WaitStyle::Spin},
                                           StyleCase{"interval", WaitStyle::Interval},
                                           StyleCase{"sleep", WaitStyle::Spin}));

}  // namespace
}  // namespace tessaly::pick
