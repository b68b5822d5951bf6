#include "search/row_order.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

namespace tessaly::search {

namespace {

bool is_focused(FocusHistory focus) noexcept {
    return focus == 0;
}

// Its place in the focus history, or past every place when it has none.
std::int64_t recency(FocusHistory focus) noexcept {
    return focus && *focus >= 0 ? *focus : std::numeric_limits<std::int64_t>::max();
}

// One row's sort key, compared field by field; the index last makes every
// key distinct, so the order is the same on every run.
struct Key {
    bool after_the_rest;
    std::int64_t score;  // compared highest first
    std::int64_t recency;
    std::uint32_t index;

    bool operator<(const Key& other) const noexcept {
        return std::tie(after_the_rest, other.score, recency, index) <
               std::tie(other.after_the_rest, score, other.recency, other.index);
    }
};

}  // namespace

bool is_listed(const settings::RowSettings& rows, FocusHistory focus,
               std::string_view workspace_name) noexcept {
    if (rows.focused_window == settings::FocusedWindow::Hidden && is_focused(focus)) {
        return false;
    }
    return rows.special_workspaces != settings::SpecialWorkspaces::Hidden ||
           !workspace_name.starts_with(SPECIAL_WORKSPACE);
}

bool reorders(const settings::RowSettings& rows, bool typed) noexcept {
    return rows.order == settings::Order::Recent ||
           rows.focused_window == settings::FocusedWindow::Last || (rows.best_match_first && typed);
}

std::vector<std::uint32_t> row_order(std::span<const RowPlace> places,
                                     const settings::RowSettings& rows, bool typed) {
    const bool recent = rows.order == settings::Order::Recent;
    const bool focused_last = rows.focused_window == settings::FocusedWindow::Last;
    const bool by_score = rows.best_match_first && typed;
    std::vector<Key> keys;
    keys.reserve(places.size());
    for (std::uint32_t i = 0; i < places.size(); ++i) {
        const RowPlace& place = places[i];
        keys.push_back({focused_last && is_focused(place.focus), by_score ? place.score : 0,
                        recent ? recency(place.focus) : 0, i});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys) {
        order.push_back(key.index);
    }
    return order;
}

}  // namespace tessaly::search
