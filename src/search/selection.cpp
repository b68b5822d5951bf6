#include "search/selection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "compositor/focus.hpp"
#include "compositor/window_list.hpp"
#include "core/fatal.hpp"
#include "search/row_id.hpp"
#include "search/window_text.hpp"

namespace tessaly::search {

using boundary::Owned;

namespace {

// Rows carry the pid widened with its sign and the window's ordinal among
// the same-text windows of that pid (row_id.hpp); an absent id is pid 0.
RowKey key_of(const boundary::Match& row) noexcept {
    if (!boundary::is_some(row.id)) {
        return RowKey{};
    }
    return row_key(row.id.payload);
}

std::optional<std::string_view> description_of(const boundary::Match& row) noexcept {
    if (!boundary::is_some(row.description)) {
        return std::nullopt;
    }
    return boundary::text_of(row.description.payload);
}

// The compositor focuses the first window of a process named by its pid, so
// a process with several windows (a browser, an editor, a terminal server)
// needs the chosen one named by its address, and so does a window with no
// process of its own (pid 0 or -1), which no pid names. It is found again
// among that process's windows by the text its row shows: the ordinal-th of
// those with that text, or, when the list has changed and there is no such
// window, the first of them. Whenever that does not single one out, the pid
// is named.
compositor::WindowSelector selector_for(RowKey key, std::optional<std::string_view> description,
                                        const compositor::Deadline& deadline) {
    auto windows = compositor::fetch_window_list(deadline, compositor::FailureReport::Silent);
    const auto by_pid = compositor::WindowSelector::process_id(key.pid);
    if (!windows || !description) {
        return by_pid;
    }
    // Read where the list holds it: only the chosen address is copied.
    std::size_t of_process = 0;
    std::uint32_t same_text_count = 0;
    std::optional<std::string_view> first;
    std::optional<std::string_view> chosen;
    while (const compositor::WindowView* window = windows.value().next_view()) {
        if (static_cast<std::uint32_t>(window->pid) != key.pid) {
            continue;
        }
        ++of_process;
        if (!chosen && same_text(WindowText::shown(*description),
                                 WindowText::of(window->class_, window->title))) {
            if (!first) {
                first = window->address;
            }
            if (same_text_count++ == key.ordinal) {
                chosen = window->address;
            }
        }
    }
    const std::optional<std::string_view> address = chosen ? chosen : first;
    const bool has_process = static_cast<std::int32_t>(key.pid) > 0;
    if (!address || (has_process && of_process < 2) || !compositor::is_hex_address(*address)) {
        return by_pid;
    }
    return compositor::WindowSelector::address(std::string(*address));
}

}  // namespace

boundary::HandleResult handle_selection(boundary::Match selection) {
    Owned<boundary::Match> row(selection);

    // One bound for the whole selection; the list may spend a fifth of it (1 s
    // of the 5 s), so a compositor that hangs costs a choice one bound, not two.
    const compositor::Deadline deadline;
    const compositor::WindowSelector selector = selector_for(
        key_of(row.get()), description_of(row.get()), deadline.within(deadline.bound() / 5));

    auto focused = compositor::focus_window(selector, deadline);
    if (!focused) {
        std::string line = "Sed: ";
        line += focused.error().debug();
        line += '\n';
        write_stderr(line);
    }
    return boundary::close_result();
}

}  // namespace tessaly::search
