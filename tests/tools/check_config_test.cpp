// tessaly-host check-config as a user runs it on their settings file: what
// the plugin makes of the file, where it goes wrong, and which directory is
// read when none is named.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using tessaly::test::EmptyDirectory;
using tessaly::test::run_program;

// Each case writes a settings text into a directory of its own, runs the host's check-config on it
// and compares exit status, standard output and standard error with the expected text. One table
// drives the parameterized test; two plain tests after it cover how the directory is chosen and
// how many may be named. The table's reports leave out the file's path, which differs from run to
// run, and the test puts it in front.
const std::string DEFAULTS =
    "the plugin gives the defaults: an empty prefix and every row setting at its default\n";

// The parent directories come first because ofstream does not create them. Binary mode keeps the
// bytes as the table spells them, a lone \xE9 included.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// An absent text and an empty one are different cases: only the first leaves the directory without
// a file.
struct File {
    const char* name;
    std::optional<std::string> text;  // nothing: no file at all
    int status;
    std::string report;  // after the path's "DIR/tessaly.ron"
    bool whole = true;   // false: the report begins so
};

// gtest finds this by argument-dependent lookup, so a failure names the case instead of dumping
// the struct's bytes.
void PrintTo(const File& file, std::ostream* os) {
    *os << file.name;
}

// Positions are LINE:COLUMN from 1, and the quoted line is indented by four. In NoPrefix the
// closing parenthesis is character 21, so the caret has 4 + 20 spaces before it.
// MissingParenthesis ends with a line break, so the end of the file is 3:1 and the quoted line is
// blank. A refused value gives status 1 though the other settings apply; an unknown name gives 0.
const File FILES[] = {
    {"Missing", std::nullopt, 1, ": No such file or directory\n" + DEFAULTS},
    {"Applied",
     "// the alt-tab habit\nConfig(prefix: \"win\", order: Recent, focused_window: Last)\n", 0,
     ": the plugin applies\n  prefix: \"win\"\n  order: Recent\n  focused_window: Last\n"},
    {"PrefixAlone", "(prefix: \"\")", 0,
     ": the plugin applies\n  prefix: \"\"\n  (no row setting: every one at its default)\n"},
    {"MissingParenthesis", "Config(prefix: \"\",\n       order: Recent\n", 1,
     ":3:1: the file ends before the record does: a ), ] or \" may be missing\n    \n    ^\n" +
         DEFAULTS},
    {"MissingComma", "Config(prefix: \"\", order: Recent\n  focused_window: Last)", 1,
     ":2:3: a comma is missing before this, or the ) or ] that closes the list\n"
     "      focused_window: Last)\n      ^\n" +
         DEFAULTS},
    {"NoPrefix", "Config(order: Recent)", 1,
     ":1:21: the record has no prefix, which is required (prefix: \"\" will do)\n"
     "    Config(order: Recent)\n                        ^\n" +
         DEFAULTS},
    // The caret counts characters, and a byte that is not UTF-8 is shown as
    // '?' rather than sent to the terminal.
    {"NotUtf8", "(prefix: \"caf\xC3\xA9 \xE9\")", 1,
     ":1:16: the file is not valid UTF-8\n    (prefix: \"caf\xC3\xA9 ?\")\n                   ^\n" +
         DEFAULTS},
    {"AWordTheFieldDoesNotTake", "(prefix: \"\", order: recent, show_workspace: true)", 1,
     ": the plugin applies\n  prefix: \"\"\n  show_workspace: true\n"
     "tessaly.ron: order takes Compositor or Recent; it stays Compositor\n"},
    {"AMisspeltName", "(prefix: \"\",\n oder: Recent)", 0,
     ": the plugin applies\n  prefix: \"\"\n  (no row setting: every one at its default)\n"
     "PATH:2:2: oder is no setting, and is read past (the settings: prefix, order, "
     "best_match_first, ",
     false},
};

class CheckConfig : public testing::TestWithParam<File> {};

TEST_P(CheckConfig, SaysWhatThePluginMakesOfTheFile) {
    const File& c = GetParam();
    const EmptyDirectory dir;
    const std::string path = dir.path() + "/tessaly.ron";
    if (c.text) {
        write(path, *c.text);
    }
    const auto run = run_program(TESSALY_HOST_BINARY, {"check-config", dir.path()});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    std::string report = c.report;
    // PATH marks where a report names the file a second time. The search starts over after each
    // replacement, so the path put in must not hold PATH itself.
    for (std::size_t at; (at = report.find("PATH")) != std::string::npos;) {
        report.replace(at, 4, path);
    }
    if (c.whole) {
        EXPECT_EQ(run.out, path + report);
    } else {
        // Only as much output as the expected beginning is compared; substr stops at the end when
        // the output is shorter.
        EXPECT_EQ(run.out.substr(0, path.size() + report.size()), path + report) << run.out;
    }
    // Even a faulty settings file is reported on standard output, as check-config's answer.
    EXPECT_EQ(run.err, "");
}

// gtest makes the name part of the test's name, so it must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Files, CheckConfig, testing::ValuesIn(FILES),
                         [](const auto& info) { return std::string(info.param.name); });

// Without DIR, the directory a launcher gives the plugin by the same rule as
// tessaly-pick's: $XDG_CONFIG_HOME/tessaly, else ~/.config/tessaly. A DIR is
// taken exactly as given, as the plugin takes the launcher's.
TEST(CheckConfigDirectory, IsTheUsersConfigurationUnlessOneIsNamed) {
    const EmptyDirectory home;
    const EmptyDirectory xdg;
    // The two files differ in their prefix, so the prefix printed tells which one was read.
    write(home.path() + "/.config/tessaly/tessaly.ron", "(prefix: \"home\")");
    write(xdg.path() + "/tessaly/tessaly.ron", "(prefix: \"xdg\")");
    const tessaly::test::ScopedVariable home_set("HOME", home.path());
    struct Case {
        std::optional<std::string> xdg_config_home;
        std::vector<std::string> args;
        std::string path;
        std::string prefix;
    };
    // An empty XDG_CONFIG_HOME counts as unset. The last case names the home directory while
    // XDG_CONFIG_HOME points elsewhere, and its trailing slash stays, which gives the double slash
    // in the path.
    const Case cases[] = {
        {xdg.path(), {"check-config"}, xdg.path() + "/tessaly/tessaly.ron", "xdg"},
        {std::nullopt, {"check-config"}, home.path() + "/.config/tessaly/tessaly.ron", "home"},
        {"", {"check-config"}, home.path() + "/.config/tessaly/tessaly.ron", "home"},
        {xdg.path(),
         {"check-config", "--", home.path() + "/.config/tessaly/"},
         home.path() + "/.config/tessaly//tessaly.ron",
         "home"},
    };
    for (const Case& c : cases) {
        const tessaly::test::ScopedVariable xdg_set("XDG_CONFIG_HOME", c.xdg_config_home);
        const auto run = run_program(TESSALY_HOST_BINARY, c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        // Searching backwards from position 0 can match only there, so this asks whether the
        // output begins with the text.
        EXPECT_EQ(run.out.rfind(c.path + ": the plugin applies\n  prefix: \"" + c.prefix + "\"\n", 0),
                  0u)
            << run.out;
    }
}

// The first directory is accepted, so the complaint is about 'b'.
TEST(CheckConfigDirectory, TakesOneDirectoryAtMost) {
    const auto run = run_program(TESSALY_HOST_BINARY, {"check-config", "a", "b"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tessaly-host: check-config: unexpected argument 'b' (try --help)\n");
}

}  // namespace
