/*
 * Tests the workspace name in a fixed order, special before numbered before named, and returns the
 * first title that fits. The pieces borrow the caller's characters, so the name must outlive them.
 */
#include "search/row_title.hpp"

#include <algorithm>

#include "search/row_order.hpp"

namespace tessaly::search {

namespace {

// A leading minus is no digit, so a name like "-5" is shown as it stands.
bool is_number(std::string_view name) noexcept {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TitlePieces row_title(const settings::RowSettings& rows, std::string_view workspace_name) noexcept {
    if (!rows.show_workspace || workspace_name.empty()) {
        return {ROW_TITLE, {}};
    }
    if (workspace_name.starts_with(SPECIAL_WORKSPACE)) {
        const std::string_view own = workspace_name.substr(SPECIAL_WORKSPACE.size());
        return own.empty() ? TitlePieces{"Scratchpad", {}} : TitlePieces{"Scratchpad ", own};
    }
    if (is_number(workspace_name)) {
        return {"Workspace ", workspace_name};
    }
    return {{}, workspace_name};
}

}  // namespace tessaly::search
