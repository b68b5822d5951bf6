// Which windows have rows and the rows' order under each row setting, over
// small records: each case lists the windows in the compositor's order.

#include "search/row_order.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tessaly::search {
namespace {

using settings::FocusedWindow;
using settings::Order;
using settings::RowSettings;
using settings::SpecialWorkspaces;

// A window with no history place at all, as distinct from a negative place; the cases below expect
// both to be treated alike.
constexpr FocusHistory NONE = std::nullopt;

RowSettings recent() {
    RowSettings r;
    r.order = Order::Recent;
    return r;
}
// Takes the settings by value and hands back the changed copy, so calls nest:
// focused_last(best_first(recent())) has all three set.
RowSettings focused_last(RowSettings r = {}) {
    r.focused_window = FocusedWindow::Last;
    return r;
}
RowSettings best_first(RowSettings r = {}) {
    r.best_match_first = true;
    return r;
}

// Each place is a history position and a score, in the compositor's order. `order` holds indices
// into `places`: {1, 0, 2} puts the second window first. `typed` is what lets scores count.
struct OrderCase {
    std::string name;
    RowSettings rows;
    bool typed;
    std::vector<RowPlace> places;
    std::vector<std::uint32_t> order;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase; failures then show the case's name.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<OrderCase> order_cases() {
    // History places 2, 0 (focused), none, 1, -1: the compositor lists them so.
    const std::vector<RowPlace> session = {{2, 0}, {0, 0}, {NONE, 0}, {1, 0}, {-1, 0}};
    // The same windows with scores; the focused one scores highest.
    const std::vector<RowPlace> scored = {{2, 50}, {0, 90}, {NONE, 70}, {1, 50}, {-1, 70}};
    // Best first with recent order sorts `scored` by score, then by history: 90 is window 1; the
    // two 70s, windows 2 and 4, are both outside the history and keep list order; of the 50s,
    // window 3 (history 1) goes before window 0 (history 2). That gives {1, 2, 4, 3, 0}, and
    // focused last then moves window 1 to the end.
    return {
        {"DefaultsKeepTheCompositorsOrder", {}, true, scored, {0, 1, 2, 3, 4}},
        {"RecentByHistoryThenTheRestInListOrder", recent(), false, session, {1, 3, 0, 2, 4}},
        {"RecentWithoutAnyHistoryIsTheListsOrder",
         recent(),
         false,
         {{NONE, 0}, {-1, 0}, {NONE, 0}},
         {0, 1, 2}},
        // Not in the history, whatever negative number stands for it.
        {"RecentCountsEveryNegativeAsOutside",
         recent(),
         false,
         {{-5, 0}, {3, 0}, {-1, 0}},
         {1, 0, 2}},
        {"FocusedLastInTheListsOrder", focused_last(), false, session, {0, 2, 3, 4, 1}},
        {"RecentThenFocusedLast", focused_last(recent()), false, session, {3, 0, 2, 4, 1}},
        {"FocusedListedStaysFirstUnderRecent", recent(), true, scored, {1, 3, 0, 2, 4}},
        {"BestFirstEqualScoresInTheListsOrder", best_first(), true, scored, {1, 2, 4, 0, 3}},
        {"BestFirstEqualScoresInRecentOrder", best_first(recent()), true, scored, {1, 2, 4, 3, 0}},
        {"BestFirstOnlyWhileTyping", best_first(recent()), false, scored, {1, 3, 0, 2, 4}},
        // Last wins over the score: the focused window goes after every row.
        {"FocusedLastEvenWithTheBestScore",
         focused_last(best_first(recent())),
         true,
         scored,
         {2, 4, 3, 0, 1}},
        {"NegativeScoresBelowZero",
         best_first(),
         true,
         {{NONE, -3}, {NONE, 0}, {NONE, -1}},
         {1, 2, 0}},
        {"NoRows", focused_last(best_first(recent())), true, {}, {}},
        {"TwoFocusedGoLastInOrder", focused_last(), false, {{0, 0}, {NONE, 0}, {0, 0}}, {1, 0, 2}},
    };
}

class RowOrder : public ::testing::TestWithParam<OrderCase> {};

// Checks row_order and reorders against the same table, so the two cannot drift apart: wherever
// reorders says no, the expected order has to be the list's own.
TEST_P(RowOrder, GivesTheRowsPlaces) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(row_order(c.places, c.rows, c.typed), c.order);
    // A search need not note places when the order cannot change.
    if (!reorders(c.rows, c.typed)) {
        std::vector<std::uint32_t> listed(c.places.size());
        // Builds the unchanged order 0, 1, 2 and so on, one index for each place.
        for (std::uint32_t i = 0; i < listed.size(); ++i) {
            listed[i] = i;
        }
        EXPECT_EQ(c.order, listed);
    }
}

// The case names become parts of test names, so each must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, RowOrder, ::testing::ValuesIn(order_cases()),
                         [](const auto& info) { return info.param.name; });

// A false answer where the order does change would let a search skip noting places it needs, so
// each setting is tried by itself.
TEST(RowOrderNeed, OnlyOrderFocusedLastOrBestFirstWhileTypingReorder) {
    EXPECT_FALSE(reorders({}, true));
    EXPECT_FALSE(reorders(best_first(), false));
    EXPECT_TRUE(reorders(best_first(), true));
    EXPECT_TRUE(reorders(recent(), false));
    EXPECT_TRUE(reorders(focused_last(), false));
    // Hidden shares a field with Last, yet it drops a row instead of moving one, so it must not
    // count as reordering.
    RowSettings others;
    others.focused_window = FocusedWindow::Hidden;
    others.special_workspaces = SpecialWorkspaces::Hidden;
    others.show_workspace = true;
    others.words_any_order = true;
    EXPECT_FALSE(reorders(others, true));
}

// One window's history place and workspace name, with whether it should get a row under `rows`.
struct ListedCase {
    std::string name;
    RowSettings rows;
    FocusHistory focus;
    std::string workspace;
    bool listed;
};

void PrintTo(const ListedCase& c, std::ostream* os) {
    *os << c.name;
}

RowSettings hidden_focus() {
    RowSettings r;
    r.focused_window = FocusedWindow::Hidden;
    return r;
}
RowSettings hidden_special() {
    RowSettings r;
    r.special_workspaces = SpecialWorkspaces::Hidden;
    return r;
}

// Only history place 0 is the focused window; 1, -1 and no place all stay listed. A special
// workspace is one whose name begins with "special:", colon included and in that exact case, so
// "special" and "my special:term" are kept while the bare "special:" is dropped.
std::vector<ListedCase> listed_cases() {
    return {
        {"DefaultsListTheFocused", {}, 0, "1", true},
        {"DefaultsListTheSpecial", {}, 3, "special:term", true},
        {"HiddenFocusDropsTheFocused", hidden_focus(), 0, "1", false},
        {"HiddenFocusKeepsThePrevious", hidden_focus(), 1, "1", true},
        {"HiddenFocusKeepsWindowsWithoutHistory", hidden_focus(), NONE, "1", true},
        {"HiddenFocusKeepsOutsideTheHistory", hidden_focus(), -1, "1", true},
        {"LastFocusStillListed", focused_last(), 0, "1", true},
        {"HiddenSpecialDropsSpecial", hidden_special(), 1, "special:term", false},
        {"HiddenSpecialDropsTheBareSpecial", hidden_special(), 1, "special:", false},
        {"HiddenSpecialKeepsNumbered", hidden_special(), 1, "2", true},
        {"HiddenSpecialKeepsNamed", hidden_special(), 1, "games", true},
        {"HiddenSpecialKeepsANameWithoutTheColon", hidden_special(), 1, "special", true},
        {"HiddenSpecialKeepsANameThatOnlyHoldsIt", hidden_special(), 1, "my special:term", true},
        {"HiddenSpecialIsExactCase", hidden_special(), 1, "Special:term", true},
    };
}

class RowListed : public ::testing::TestWithParam<ListedCase> {};

// is_listed takes no score and no typed flag: whether a window has a row depends on the settings,
// its history place and its workspace alone.
TEST_P(RowListed, DecidesWhetherTheWindowHasARow) {
    const ListedCase& c = GetParam();
    EXPECT_EQ(is_listed(c.rows, c.focus, c.workspace), c.listed);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowListed, ::testing::ValuesIn(listed_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::search
