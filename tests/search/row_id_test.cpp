// Row ids and back: the pid with its sign, the same-text ordinal above bit 31,
// the ordinals counted over every window of a list, and the one rule of
// which texts are the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "search/row_id.hpp"
#include "search/window_text.hpp"

namespace tessaly::search {
namespace {

// For pids of zero or more the upper half is free, so the table can write an expected id as a sum;
// negative pids need the whole bit pattern spelled out.
struct IdCase {
    const char* name;
    std::int32_t pid;
    std::uint32_t ordinal;
    std::uint64_t id;
};

// A negative pid widens to ones above bit 31, and the ordinal flips bits among them: pid -1 with
// ordinal 1 turns the upper half 0xffffffff into 0xfffffffe. Reading back must undo that flip, and
// bit 31 tells when.
TEST(RowId, IsTheSignExtendedPidXorTheOrdinalShiftedUpAndReadsBack) {
    const IdCase table[] = {
        {"first window keeps the widened pid", 4242, 0, 4242},
        {"second window of the pid", 4242, 1, (std::uint64_t{1} << 32) + 4242},
        {"pid -1, first window: all 64 bits set", -1, 0, 18446744073709551615u},
        {"pid -1, second window", -1, 1, 0xfffffffeffffffffu},
        {"pid 0", 0, 0, 0},
        {"largest pid, third window", 2147483647, 2, (std::uint64_t{2} << 32) + 2147483647},
        {"lowest pid", -2147483647 - 1, 0, 0xffffffff80000000u},
    };
    for (const IdCase& c : table) {
        EXPECT_EQ(row_id(c.pid, c.ordinal), c.id) << c.name;
        const RowKey key = row_key(c.id);
        // The key holds the pid unsigned, so -1 comes back as 4294967295.
        EXPECT_EQ(key.pid, static_cast<std::uint32_t>(c.pid)) << c.name;
        EXPECT_EQ(key.ordinal, c.ordinal) << c.name;
    }
}

// 4294967296 is 1 << 32: the low half is 0 and the upper half is 1.
TEST(RowId, AnIdFromElsewhereReadsItsLowHalfAsThePid) {
    EXPECT_EQ(row_key(4294967296u).pid, 0u);
    EXPECT_EQ(row_key(4294967296u).ordinal, 1u);
    EXPECT_EQ(row_key((std::uint64_t{7} << 32) + 4242).pid, 4242u);
    EXPECT_EQ(row_key((std::uint64_t{7} << 32) + 4242).ordinal, 7u);
}

struct W {
    std::int32_t pid;
    std::string class_;
    std::string title;
};

std::vector<std::uint32_t> ordinals_of(const std::vector<W>& list, std::size_t announced) {
    std::vector<compositor::WindowView> views(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        views[i].pid = list[i].pid;
        views[i].class_ = list[i].class_;
        views[i].title = list[i].title;
    }
    SameTextOrdinals counter(announced);
    std::vector<std::uint32_t> out;
    for (const auto& v : views) {
        out.push_back(counter.note(v));
    }
    return out;
}

TEST(SameTextOrdinals, CountEarlierWindowsOfThePidWithTheSameText) {
    const std::vector<W> list = {
        {300, "foot", "~"},  {301, "foot", "~"},   {300, "foot", "~"}, {300, "foot", "vim"},
        {300, "foot", "~"},  {-1, "", ""},         {-1, "", ""},       {300, "foo", "t~"},
        {301, "foot", "~"},  {300, "foot: ", "~"}, {-1, "", ""},
        // Both show "a: b: c": the same text, cut elsewhere.
        {4242, "a: b", "c"}, {4242, "a", "b: c"},  {4242, "a: b: c", ""},
        {4242, "", "a: b: c"},
    };
    const std::vector<std::uint32_t> want = {0, 0, 1, 0, 2, 0, 1, 0, 1, 0, 2, 0, 1, 0, 0};
    EXPECT_EQ(ordinals_of(list, list.size()), want);
    // A counter told of fewer windows than it is given grows; the counts stay.
    EXPECT_EQ(ordinals_of(list, 0), want);
}

TEST(SameTextOrdinals, ManyProcessesKeepTheirOwnCounts) {
    std::vector<W> list;
    for (int round = 0; round < 3; ++round) {
        // Every pid is a multiple of 65536, so their low 16 bits are all alike and cannot tell
        // them apart.
        for (std::int32_t pid = 1; pid <= 500; ++pid) {
            list.push_back({pid * 65536, "app", "same"});
        }
    }
    const auto ordinals = ordinals_of(list, 100);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Each round of 500 adds one window per pid: entry 1234 is in round 2, the third window of
        // its pid, so its ordinal is 2.
        ASSERT_EQ(ordinals[i], i / 500) << i;
    }
}

// Thousands of windows of one process, a few texts among them, in the order
// a long session leaves them: each window's ordinal is how many before it
// had its text, as a count per text gives it.
TEST(SameTextOrdinals, OneProcessWithThousandsOfWindowsCountsPerText) {
    const std::string titles[] = {"~", "make test", "~/src", "ssh build@ci-02", "vim notes"};
    std::vector<W> list;
    std::vector<std::uint32_t> want;
    std::uint32_t counts[5] = {};
    for (std::uint32_t i = 0; i < 5000; ++i) {
        const std::size_t t = (i * 7 + i / 13) % 5;
        list.push_back({50, "foot", titles[t]});
        want.push_back(counts[t]++);
    }
    EXPECT_EQ(ordinals_of(list, list.size()), want);
}

// A text is its bytes: pieces cut anywhere, empty ones included, give the
// same text and the same hash, and one byte more, less or changed does not.
TEST(WindowText, IsTheSameTextWhereverItsPiecesAreCut) {
    const std::string long_title(1000, 'x');
    // The texts outlive the views of them.
    const std::string kitty_long = "kitty: " + long_title;
    const std::string kitty_longer = kitty_long + "x";
    const std::string kitty_changed = "kitty: y" + long_title.substr(1);
    const std::pair<WindowText, WindowText> same[] = {
        {WindowText::of("a: b", "c"), WindowText::of("a", "b: c")},
        {WindowText::of("a: b", "c"), WindowText::shown("a: b: c")},
        {WindowText::of("", ""), WindowText::shown(": ")},
        {WindowText::of("firefox", "Mozilla Firefox"), WindowText::shown("firefox: Mozilla Firefox")},
        {WindowText::of("0123456", "89abcdef: ghijklmnop"),
         WindowText::of("0123456: 89abcdef", "ghijklmnop")},
        {WindowText::of("kitty", long_title), WindowText::shown(kitty_long)},
    };
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(same_text(a, b));
        EXPECT_TRUE(same_text(b, a));
        EXPECT_EQ(a.hash(), b.hash());
    }
    const std::pair<WindowText, WindowText> differ[] = {
        {WindowText::of("foot", "~"), WindowText::of("foo", "t~")},
        {WindowText::of("foot", "~"), WindowText::shown("foot: ~ ")},
        {WindowText::of("foot", "~"), WindowText::shown("foot:~")},
        {WindowText::of("foot", "~"), WindowText::shown("foot: ^")},
        {WindowText::of("", ""), WindowText::shown("")},
        {WindowText::of("kitty", long_title), WindowText::shown(kitty_longer)},
        {WindowText::of("kitty", long_title), WindowText::shown(kitty_changed)},
        // A zero byte is a byte like any other.
        {WindowText::of("a", std::string_view("\0", 1)), WindowText::shown("a: ")},
    };
    for (const auto& [a, b] : differ) {
        EXPECT_FALSE(same_text(a, b));
        EXPECT_FALSE(same_text(b, a));
        EXPECT_NE(a.hash(), b.hash());
    }
}

}  // namespace
}  // namespace tessaly::search
