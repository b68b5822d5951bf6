#include "search/window_filter.hpp"

#include <atomic>

#include "boundary/values.hpp"
#include "core/fatal.hpp"
#include "settings/row_fields.hpp"

namespace tessaly::search {

namespace {

// Said once per plugin load: every search would say it again.
std::atomic<bool> UNFOCUSED_SAID{false};

// The word the settings file writes for it, from the one table of the
// row fields' words.
std::string_view setting_word(settings::Windows windows) noexcept {
    return settings::find_row_field("windows")->words[static_cast<std::size_t>(windows)];
}

}  // namespace

WindowFilter::Key WindowFilter::key_of(const compositor::WindowView& window) const {
    switch (windows_) {
        case settings::Windows::Workspace:
            if (!window.workspace.name.empty()) {
                return Key{0, false, std::string(window.workspace.name)};
            }
            return Key{window.workspace.id, window.workspace.has_id, {}};
        case settings::Windows::Monitor:
            return Key{window.monitor, true, {}};
        case settings::Windows::Class:
            return Key{0, false, std::string(window.class_)};
        case settings::Windows::All:
            break;
    }
    return Key{};
}

bool WindowFilter::same(const Key& a, const Key& b) noexcept {
    if (a.has_number || b.has_number) {
        return a.has_number && b.has_number && a.number == b.number;
    }
    return a.text == b.text;
}

void WindowFilter::note_focus(const compositor::WindowView& window) {
    any_window_ = true;
    const std::optional<std::int64_t> history = window.focus_history_id;
    if (history && *history >= 0 && (!focused_ || *history < focused_history_)) {
        focused_ = key_of(window);
        focused_history_ = *history;
    }
}

void WindowFilter::apply(boundary::AbiVec<boundary::Match>& rows, ArrangedRows& arranged) const {
    if (windows_ == settings::Windows::All) {
        return;
    }
    if (!focused_) {
        if (any_window_ && !UNFOCUSED_SAID.exchange(true)) {
            write_stderr("tessaly.ron: windows: " + std::string(setting_word(windows_)) +
                         " lists every window: the compositor's window list does not say which "
                         "window has the focus\n");
        }
        return;
    }
    if (rows_.size() != rows.length) {
        fatal("the rows and their noted windows differ in number");
    }
    std::vector<bool> kept(rows_.size());
    std::size_t written = 0;
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        kept[k] = same(rows_[k], *focused_);
        if (kept[k]) {
            rows.buffer[written++] = rows.buffer[k];
        } else {
            boundary::destroy(rows.buffer[k]);
        }
    }
    rows.length = written;
    arranged.keep(kept);
}

}  // namespace tessaly::search
