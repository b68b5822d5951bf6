// The manual pages as a reader gets them: each built page rendered by man(1)
// from its file, with groff's warnings on, holds the sections a manual page
// of its kind has, in their usual order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace {

using tessaly::test::ProgramRun;
using tessaly::test::run_program;

// What one rendered page must show. The name becomes part of the test's name, so it is written
// with underscores where the file name has hyphens.
struct Page {
    const char* name;
    const char* file;  // in the build's man/
    // The beginning of the line under NAME; it may stop early, which keeps the comparison clear of
    // the point where a long line wraps.
    const char* summary;
    std::vector<std::string> sections;
};

// Listed in the order they must appear. The search for one starts where the previous one was
// found, so further sections may stand in between, but two swapped ones fail.
const std::vector<std::string> COMMAND_SECTIONS = {
    "NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
    "FILES", "EXAMPLES", "SEE ALSO"};

const Page PAGES[] = {
    {"tessaly_host", "tessaly-host.1.gz", "tessaly-host - load a launcher plugin", COMMAND_SECTIONS},
    {"tessaly_filter", "tessaly-filter.1.gz", "tessaly-filter - print the lines", COMMAND_SECTIONS},
    {"tessaly_pick", "tessaly-pick.1.gz", "tessaly-pick - switch to a Hyprland window",
     COMMAND_SECTIONS},
    {"compositor_sim", TESSALY_SIM_NAME ".1.gz", TESSALY_SIM_NAME " - serve a Hyprland-like",
     COMMAND_SECTIONS},
    {"tessaly", "tessaly.7.gz", "tessaly - window switcher plugin for Hyprland launchers",
     {"NAME", "SYNOPSIS", "DESCRIPTION", "SETTINGS", "COMPOSITOR RELEASES", "ENVIRONMENT",
      "FILES", "EXAMPLES", "SEE ALSO"}},
};

class ManualPage : public testing::TestWithParam<Page> {};

// The text with each run of blanks and line breaks as one space: groff 1.23
// and later spread a justified line's words further apart than 1.22 does.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || out.empty() || out.back() != ' ') {
            out += blank ? ' ' : c;
        }
    }
    return out;
}

TEST_P(ManualPage, RendersWithItsSectionsInOrderAndNoWarnings) {
    const Page& page = GetParam();
    const ProgramRun run = run_program(
        "man", {"--warnings", "-l", std::string(TESSALY_MAN_DIR) + "/" + page.file},
        {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "groff's warnings";
    std::size_t at = 0;
    for (const std::string& section : page.sections) {
        const std::size_t found = run.out.find("\n" + section + "\n", at);
        ASSERT_NE(found, std::string::npos) << section << " (after the ones before it)\n" << run.out;
        at = found + section.size();
    }
    EXPECT_NE(squeezed(run.out).find(" NAME " + std::string(page.summary)), std::string::npos)
        << run.out;
    // Every placeholder was filled: the version, the summary.
    EXPECT_EQ(run.out.find('@'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("tessaly " TESSALY_PROJECT_VERSION), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, testing::ValuesIn(PAGES),
                         [](const testing::TestParamInfo<Page>& info) { return info.param.name; });

// The environment each page names where the plugin or the tool reads it.
TEST(ManualPages, NameTheEnvironmentAndTheSettingsFile) {
    struct Case {
        const char* file;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"tessaly.7.gz",
         {"HYPRLAND_INSTANCE_SIGNATURE", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "tessaly.ron",
          "v0.39", "v0.40", "v0.55", "libtessaly.so"}},
        {"tessaly-pick.1.gz",
         {"HYPRLAND_INSTANCE_SIGNATURE", "XDG_CONFIG_HOME", "tessaly.ron", "--query", "Ctrl-A",
          "Ctrl-E", "Ctrl-K", "3/12", "status line", "bracketed paste"}},
        {"tessaly-host.1.gz", {"HYPRLAND_INSTANCE_SIGNATURE", "XDG_RUNTIME_DIR", "\\u{HHHH}"}},
    };
    for (const Case& c : cases) {
        // At this width phrases of two words, such as "bracketed paste", are not split across
        // lines, where a plain search would miss them.
        const ProgramRun run =
            run_program("man", {"-l", std::string(TESSALY_MAN_DIR) + "/" + c.file},
                        {"MANWIDTH=1000", "MANPAGER=cat", "PAGER=cat", "LC_ALL=C.UTF-8"});
        for (const std::string& word : c.words) {
            EXPECT_NE(run.out.find(word), std::string::npos) << word << " in " << c.file;
        }
    }
}

}  // namespace
