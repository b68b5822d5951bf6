// What each key does: to the typed text, to the highlight among the rows, and
// to the choice, which waits for the search of the text as typed.

#include <algorithm>

#include "picker_state.hpp"

namespace tessaly::pick::detail {

void Picker::on_key(const Key& key) {
    if (choose_when_ready_ && key.action != Action::Leave) {
        return;  // chosen already; only leaving still counts
    }
    action_words_.clear();
    const auto page = static_cast<std::ptrdiff_t>(std::max(1, row_lines(view(), area_)));
    switch (key.action) {
        case Action::Insert:
            editor_.insert(key.text);
            break;
        case Action::DeleteBack:
            editor_.delete_back();
            break;
        case Action::DeleteForward:
            editor_.delete_forward();
            break;
        case Action::Clear:
            editor_.clear();
            break;
        case Action::DeleteWord:
            editor_.delete_word();
            break;
        case Action::DeleteToEnd:
            editor_.delete_to_end();
            break;
        case Action::Left:
            editor_.left();
            break;
        case Action::Right:
            editor_.right();
            break;
        case Action::Home:
            editor_.home();
            break;
        case Action::End:
            editor_.end();
            break;
        case Action::Up:
            move(-1);
            break;
        case Action::Down:
            move(1);
            break;
        case Action::PageUp:
            move(-page);
            break;
        case Action::PageDown:
            move(page);
            break;
        case Action::Choose:
            choose();
            break;
        case Action::CloseWindow:
            act(WindowAction::Close);
            break;
        case Action::BringHere:
            act(WindowAction::BringHere);
            break;
        case Action::Leave:
            end(Choice::Kind::Left);
            break;
    }
    dirty_ = true;
}

void Picker::choose() {
    // The rows on screen may be those of an older text; the choice is made
    // among the rows for the text as typed.
    if (job_ || editor_.revision() != searched_revision_) {
        choose_when_ready_ = true;
        return;
    }
    finish_choice();
}

void Picker::finish_choice() {
    if (rows_.empty()) {
        end(Choice::Kind::NoRows);
    } else {
        end(Choice::Kind::Row, rows_[current_].copy());
    }
}

// Acts on the highlighted row's window and waits for the compositor's
// answer (the marker shows meanwhile); its words take the status line. The
// windows have changed either way as far as the rows know, so they are
// searched again.
void Picker::act(WindowAction action) {
    if (rows_.empty() || shown_revision_ != editor_.revision()) {
        return;  // the rows shown are not those of the text as typed
    }
    const host::Row row = rows_[current_].copy();
    focusing_ = true;
    redraw();
    focusing_ = false;
    auto done = act_on_window(action, row);
    action_words_ = done ? done_words(action, row, done.value()) : done.error();
    refresh_wanted_ = true;
    last_refresh_ = {};
}

void Picker::move(std::ptrdiff_t by) {
    if (rows_.empty()) {
        return;
    }
    const auto last = static_cast<std::ptrdiff_t>(rows_.size() - 1);
    current_ = static_cast<std::size_t>(std::clamp(static_cast<std::ptrdiff_t>(current_) + by,
                                                   std::ptrdiff_t{0}, last));
}

}  // namespace tessaly::pick::detail
