#include "search/selection.hpp"

#include <cstdint>
#include <string>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "compositor/focus.hpp"
#include "core/fatal.hpp"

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

}  // namespace

boundary::HandleResult handle_selection(boundary::Match selection) {
    Owned<boundary::Match> row(selection);
    const std::uint32_t pid = process_id_of(row.get());

    auto focused = compositor::focus_window(compositor::WindowSelector::process_id(pid));
    if (!focused) {
        std::string line = "Sed: ";
        line += focused.error().debug();
        line += '\n';
        write_stderr(line);
    }
    return boundary::close_result();
}

}  // namespace tessaly::search
