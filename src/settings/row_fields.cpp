/*
 * Maps the names and words of the row settings to the members they set, through one constant
 * table. A reader finds the field by name, turns the word into an index with word_index, and
 * passes that index to the field's set; when the word is unknown, refusal_line builds the message
 * from the same entry.
 */
#include "settings/row_fields.hpp"

#include <algorithm>
#include <array>

namespace tessaly::settings {

namespace {

// The position in each list is the stored value: "true" must stay at 1 for the word == 1 tests
// below, and the other lists must follow their enumerators' order.
constexpr std::array<std::string_view, 2> BOOLEAN = {"false", "true"};
constexpr std::array<std::string_view, 2> ORDERS = {"Compositor", "Recent"};
constexpr std::array<std::string_view, 3> FOCUSED = {"Listed", "Last", "Hidden"};
constexpr std::array<std::string_view, 2> SPECIAL = {"Listed", "Hidden"};
constexpr std::array<std::string_view, 4> WINDOWS = {"All", "Workspace", "Monitor", "Class"};
constexpr std::array<std::string_view, 2> ICONS = {"Class", "Desktop"};

template <class Enum>
constexpr Enum nth(std::size_t word) noexcept {
    // There is no range check, so word_index's words.size() for an unknown word must be caught
    // before set is called.
    return static_cast<Enum>(word);
}

// The lambdas capture nothing, so they convert to the plain function pointers that RowField holds.
constexpr std::array<RowField, 9> FIELDS = {{
    {"order", ORDERS,
     [](RowSettings& rows, std::size_t word) noexcept { rows.order = nth<Order>(word); }},
    {"best_match_first", BOOLEAN,
     [](RowSettings& rows, std::size_t word) noexcept { rows.best_match_first = word == 1; }},
    {"focused_window", FOCUSED,
     [](RowSettings& rows, std::size_t word) noexcept {
         rows.focused_window = nth<FocusedWindow>(word);
     }},
    {"special_workspaces", SPECIAL,
     [](RowSettings& rows, std::size_t word) noexcept {
         rows.special_workspaces = nth<SpecialWorkspaces>(word);
     }},
    {"show_workspace", BOOLEAN,
     [](RowSettings& rows, std::size_t word) noexcept { rows.show_workspace = word == 1; }},
    {"words_any_order", BOOLEAN,
     [](RowSettings& rows, std::size_t word) noexcept { rows.words_any_order = word == 1; }},
    {"windows", WINDOWS,
     [](RowSettings& rows, std::size_t word) noexcept { rows.windows = nth<Windows>(word); }},
    {"highlight", BOOLEAN,
     [](RowSettings& rows, std::size_t word) noexcept { rows.highlight = word == 1; }},
    {"icons", ICONS,
     [](RowSettings& rows, std::size_t word) noexcept { rows.icons = nth<Icons>(word); }},
}};

}  // namespace

std::span<const RowField> row_fields() noexcept {
    return FIELDS;
}

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and must not be freed.
const RowField* find_row_field(std::string_view name) noexcept {
    const auto* found = std::find_if(FIELDS.begin(), FIELDS.end(),
                                     [&](const RowField& field) { return field.name == name; });
    return found == FIELDS.end() ? nullptr : found;
}

std::size_t word_index(const RowField& field, std::string_view word) noexcept {
    return static_cast<std::size_t>(std::find(field.words.begin(), field.words.end(), word) -
                                    field.words.begin());
}

std::string refusal_line(const RowField& field) {
    std::string line = "tessaly.ron: ";
    line += field.name;
    line += " takes ";
    for (std::size_t i = 0; i < field.words.size(); ++i) {
        // The last word gets " or ", the earlier ones a comma: three words give "Listed, Last or
        // Hidden".
        if (i > 0)
            line += i + 1 == field.words.size() ? " or " : ", ";
        line += field.words[i];
    }
    line += "; it stays ";
    line += field.words.front();
    line += '\n';
    return line;
}

}  // namespace tessaly::settings
