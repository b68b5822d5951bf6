// The row's title under show_workspace, from the workspace's name.

#include "search/row_title.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly::search {
namespace {

// Checks row_title against a table: title_cases pairs a workspace name with the title expected for
// it, and the parameterized test runs once per row. Each run asks for the title twice, with
// show_workspace on and with default settings. joined glues the two pieces together before the
// comparison, so where a title is split between lead and name goes unchecked.
struct TitleCase {
    std::string name;
    std::string workspace;
    std::string title;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

// Digits alone make a numbered workspace: "10" becomes "Workspace 10", while "3d" and "-1" are
// ordinary names and stay as they are.
std::vector<TitleCase> title_cases() {
    return {
        {"Numbered", "3", "Workspace 3"},
        {"NumberedTwoDigits", "10", "Workspace 10"},
        {"Special", "special:term", "Scratchpad term"},
        {"SpecialOfTheSameName", "special:special", "Scratchpad special"},
        {"SpecialWithoutOwnName", "special:", "Scratchpad"},
        {"Named", "games", "games"},
        {"NamedStartingWithADigit", "3d", "3d"},
        {"NamedNegative", "-1", "-1"},
        {"NamedWithBlanks", "work stuff", "work stuff"},
        {"NamedNonAscii", "東京", "東京"},
        {"NoName", "", "Hyprland"},
    };
}

std::string joined(TitlePieces pieces) {
    return std::string(pieces.lead) + std::string(pieces.name);
}

class WorkspaceTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WorkspaceTitle, NamesTheWorkspace) {
    const TitleCase& c = GetParam();
    settings::RowSettings shown;
    shown.show_workspace = true;
    EXPECT_EQ(joined(row_title(shown, c.workspace)), c.title);
    // Without the setting every row is titled alike.
    EXPECT_EQ(joined(row_title({}, c.workspace)), "Hyprland");
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkspaceTitle, ::testing::ValuesIn(title_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::search
