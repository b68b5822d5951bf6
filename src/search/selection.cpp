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
#include "search/window_text.hpp"

namespace tessaly::search {

using boundary::Owned;

namespace {

// Rows carry the pid widened with its sign; the compositor names processes by
// unsigned 32-bit numbers, so only the low half of the id counts.
std::uint32_t process_id_of(const boundary::Match& row) noexcept {
    if (!boundary::is_some(row.id)) {
        return 0;
    }
    return static_cast<std::uint32_t>(row.id.payload);
}

std::optional<std::string_view> description_of(const boundary::Match& row) noexcept {
    if (!boundary::is_some(row.description)) {
        return std::nullopt;
    }
    return boundary::text_of(row.description.payload);
}

// The compositor focuses the first window of a process named by its pid, so
// a process with several windows (a browser, an editor, a terminal server)
// needs the chosen one named by its address. It is found again among that
// process's windows by the text its row shows; whenever that does not single
// one out, the pid is named as before.
compositor::WindowSelector selector_for(std::uint32_t pid,
                                        std::optional<std::string_view> description,
                                        const compositor::Deadline& deadline) {
    auto windows = compositor::fetch_window_list(deadline, compositor::FailureReport::Silent);
    const auto by_pid = compositor::WindowSelector::process_id(pid);
    if (!windows || !description) {
        return by_pid;
    }
    // Read where the list holds it: only the chosen address is copied.
    std::size_t of_process = 0;
    std::optional<std::string_view> address;
    while (const compositor::WindowView* window = windows.value().next_view()) {
        if (static_cast<std::uint32_t>(window->pid) != pid) {
            continue;
        }
        ++of_process;
        if (!address && is_window_text(*description, window->class_, window->title)) {
            address = window->address;
        }
    }
    if (of_process < 2 || !address || !compositor::is_hex_address(*address)) {
        return by_pid;
    }
    return compositor::WindowSelector::address(std::string(*address));
}

}  // namespace

boundary::HandleResult handle_selection(boundary::Match selection) {
    Owned<boundary::Match> row(selection);
    const std::uint32_t pid = process_id_of(row.get());

    // One bound for the whole selection; the list may spend a fifth of it (1 s
    // of the 5 s), so a compositor that hangs costs a choice one bound, not two.
    const compositor::Deadline deadline;
    const compositor::WindowSelector selector = selector_for(
        pid, description_of(row.get()), deadline.within(deadline.bound() / 5));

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
