#pragma once
// The row settings applied to one search's rows: which windows have rows,
// and the rows' order once they are all made. The search makes its rows in
// the compositor's order, as it always does; only when the settings can
// order them otherwise is each row's place noted, and the finished rows are
// moved into their order at the end.

#include <span>
#include <string_view>
#include <vector>

#include "boundary/records.hpp"
#include "search/row_order.hpp"
#include "settings/config.hpp"

namespace tessaly::search {

class ArrangedRows {
  public:
    ArrangedRows(const settings::RowSettings& rows, bool typed) noexcept
        : settings_(rows), typed_(typed), noting_(reorders(rows, typed)) {}

    // Whether a window may have a row (is_listed).
    bool lists(FocusHistory focus, std::string_view workspace_name) const noexcept {
        return is_listed(settings_, focus, workspace_name);
    }

    // Called for each row as it joins the list, in the list's order.
    void note(const RowPlace& place) {
        if (noting_) {
            places_.push_back(place);
        }
    }

    // Forgets the noted rows whose `kept` is false, as their rows have been
    // dropped from the list; `kept` has one entry per row noted or made.
    void keep(const std::vector<bool>& kept);

    // Puts the noted rows of `rows` in their order (row_order).
    void arrange(boundary::AbiVec<boundary::Match>& rows) const;

  private:
    settings::RowSettings settings_;
    bool typed_;
    bool noting_;
    std::vector<RowPlace> places_;
};

}  // namespace tessaly::search
