// Finished rows moved into their order: every row keeps its own values and
// ends up in exactly one place.

#include "search/arranged_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"

namespace tessaly::search {
namespace {

using boundary::AbiVec;
using boundary::Match;

// Rows whose description and id name their place in the compositor's list.
boundary::Owned<AbiVec<Match>> rows_of(std::size_t n) {
    boundary::Owned<AbiVec<Match>> rows(boundary::empty_rows());
    for (std::size_t i = 0; i < n; ++i) {
        boundary::push(rows.get(), boundary::make_match(
                                       boundary::make_string("Hyprland"),
                                       boundary::some(boundary::make_string(std::to_string(i))),
                                       boundary::none<boundary::AbiString>(),
                                       boundary::some(std::uint64_t{i})));
    }
    return rows;
}

// Each row's description, with its id, which must still name the same place.
std::vector<std::string> descriptions(const AbiVec<Match>& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.length; ++i) {
        out.emplace_back(boundary::text_of(rows.buffer[i].description.payload));
        out.back() += "#" + std::to_string(rows.buffer[i].id.payload);
    }
    return out;
}

TEST(ArrangedRows, RecentAndLastMoveEachRowWithItsValues) {
    settings::RowSettings settings;
    settings.order = settings::Order::Recent;
    settings.focused_window = settings::FocusedWindow::Last;
    ArrangedRows arranged(settings, false);
    auto rows = rows_of(4);
    for (FocusHistory focus : {FocusHistory{}, FocusHistory{0}, FocusHistory{2}, FocusHistory{1}}) {
        arranged.note({focus, 0});
    }
    arranged.arrange(rows.get());
    EXPECT_EQ(descriptions(rows.get()), (std::vector<std::string>{"3#3", "2#2", "0#0", "1#1"}));
}

TEST(ArrangedRows, DefaultsLeaveTheRowsAsMade) {
    ArrangedRows arranged({}, true);
    auto rows = rows_of(3);
    for (int i = 0; i < 3; ++i) {
        arranged.note({0, 100 - i});
    }
    arranged.arrange(rows.get());
    EXPECT_EQ(descriptions(rows.get()), (std::vector<std::string>{"0#0", "1#1", "2#2"}));
}

}  // namespace
}  // namespace tessaly::search
