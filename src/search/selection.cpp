#include "search/selection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "compositor/focus/focus.hpp"
#include "compositor/windows/window_list.hpp"
#include "core/fatal.hpp"
#include "search/markup_text.hpp"
#include "search/row_id.hpp"
#include "search/row_memory.hpp"
#include "search/window_text.hpp"

namespace tessaly::search {

using boundary::Owned;

namespace {

// Rows carry the pid widened with its sign and the window's ordinal among
// the same-text windows of that pid (row_id.hpp); an absent id is pid 0.
std::uint64_t id_of(const boundary::Match& row) noexcept {
    return boundary::is_some(row.id) ? row.id.payload : 0;
}

std::optional<std::string_view> description_of(const boundary::Match& row) noexcept {
    if (!boundary::is_some(row.description)) {
        return std::nullopt;
    }
    return boundary::text_of(row.description.payload);
}

// Said when no window of the list is known to be the row's: the process
// has several and none shows the row's text, so the compositor picks one.
void say_guess(std::uint32_t pid, std::size_t windows) {
    std::string line = "The chosen window is gone and none of process ";
    line += std::to_string(pid);
    line += "'s ";
    line += std::to_string(windows);
    line += " windows shows its text; focusing pid:";
    line += std::to_string(pid);
    line += ", whichever of them the compositor picks\n";
    write_stderr(line);
}

// The compositor focuses the first window of a process named by its pid, so
// a process with several windows (a browser, an editor, a terminal server)
// needs the chosen one named by its address, and so does a window with no
// process of its own (pid 0 or -1), which no pid names. The window the row
// showed is focused while it is listed; the ordinal and the text only
// decide when it is gone (or the row was never remembered): the
// ordinal-th of the process's windows with the row's text, or, when there
// is no such window, the first of them. Whenever that does not single one
// out, the pid is named. A row in markup is remembered by its markup and
// compared with the windows by the text the markup stands for.
compositor::WindowSelector selector_for(std::uint64_t id, std::optional<std::string_view> description,
                                        bool markup, const compositor::Deadline& deadline) {
    const RowKey key = row_key(id);
    auto windows = compositor::fetch_window_list(deadline, compositor::FailureReport::Silent);
    const auto by_pid = compositor::WindowSelector::process_id(key.pid);
    if (!windows) {
        return by_pid;
    }
    const std::optional<std::uint64_t> remembered =
        description ? row_memory().address_of(id, WindowText::shown(*description).hash())
                    : std::nullopt;
    const std::string plain = description && markup ? markup_text(*description) : std::string();
    const std::optional<WindowText> text =
        description ? std::optional<WindowText>(WindowText::shown(markup ? plain : *description))
                    : std::nullopt;
    // Read where the list holds it: only the chosen address is copied.
    std::size_t of_process = 0;
    std::uint32_t same_text_count = 0;
    std::optional<std::string_view> shown;
    std::optional<std::string_view> first;
    std::optional<std::string_view> chosen;
    while (const compositor::WindowView* window = windows.value().next_view()) {
        if (static_cast<std::uint32_t>(window->pid) != key.pid) {
            continue;
        }
        ++of_process;
        if (remembered && !shown && address_value(window->address) == remembered) {
            shown = window->address;
        }
        if (text && !chosen && same_text(*text, WindowText::of(window->class_, window->title))) {
            if (!first) {
                first = window->address;
            }
            if (same_text_count++ == key.ordinal) {
                chosen = window->address;
            }
        }
    }
    const std::optional<std::string_view> address = shown ? shown : chosen ? chosen : first;
    const bool has_process = static_cast<std::int32_t>(key.pid) > 0;
    if (!address && has_process && of_process > 1) {
        say_guess(key.pid, of_process);
    }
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
        id_of(row.get()), description_of(row.get()), row.get().use_pango,
        deadline.within(deadline.bound() / 5));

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
