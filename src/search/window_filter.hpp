#pragma once
// The `windows` setting: only the windows on the focused window's workspace,
// on its monitor, or of its class keep their rows. The focused window is the
// one the list marks so, by the lowest "focusHistoryID"; it may come anywhere
// in the list, so each row's workspace, monitor or class is noted as the row
// is made, and the rows are kept or dropped once the whole list is read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boundary/records.hpp"
#include "compositor/windows/window_view.hpp"
#include "search/arranged_rows.hpp"
#include "settings/config.hpp"

namespace tessaly::search {

class WindowFilter {
  public:
    explicit WindowFilter(settings::Windows windows) noexcept : windows_(windows) {}

    // Called for every window of the list, rows or not, in its order.
    void note_window(const compositor::WindowView& window) {
        if (windows_ != settings::Windows::All) {
            note_focus(window);
        }
    }
    // Called for each row as it joins the list.
    void note_row(const compositor::WindowView& window) {
        if (windows_ != settings::Windows::All) {
            rows_.push_back(key_of(window));
        }
    }

    // Drops from `rows`, and from `arranged`, the rows whose window is not
    // on the focused window's workspace or monitor or of its class. Under
    // `windows: All` nothing is dropped; nor when the list marks no window
    // focused (the specified shape sends no focus history), and the first
    // such search of a plugin load says so on one line of standard error.
    void apply(boundary::AbiVec<boundary::Match>& rows, ArrangedRows& arranged) const;

  private:
    // What a window is compared by: a monitor's number, a class, or a
    // workspace by its name, or by its id where it has no name.
    struct Key {
        std::int64_t number = 0;
        bool has_number = false;
        std::string text;
    };
    void note_focus(const compositor::WindowView& window);
    Key key_of(const compositor::WindowView& window) const;
    static bool same(const Key& a, const Key& b) noexcept;

    settings::Windows windows_;
    std::vector<Key> rows_;
    std::optional<Key> focused_;
    std::int64_t focused_history_ = 0;
    bool any_window_ = false;
};

}  // namespace tessaly::search
