// init through a real temporary directory, given as the directory text the
// host passed.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "settings/settings_file.hpp"
#include "settings_printers.hpp"

namespace tessaly::settings {
namespace {

class InitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-settings-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void write_settings(const std::string& text) {
        std::ofstream(dir_ + "/tessaly.ron", std::ios::binary) << text;
    }

    std::string dir_;
};

TEST_F(InitTest, ReadsPrefixFromTheDirectoryAsGiven) {
    write_settings("// settings\nConfig(prefix: \"win\")\n");
    EXPECT_EQ(init(dir_).prefix, "win");
    // The doubled slash of a directory given with a trailing one is harmless.
    EXPECT_EQ(init(dir_ + "/").prefix, "win");
}

// A record of exactly `size` bytes whose prefix is all 'x'.
std::string record_of_size(std::size_t size) {
    const std::string frame = "(prefix: \"\")";
    return "(prefix: \"" + std::string(size - frame.size(), 'x') + "\")";
}

// A settings file holds at most 1 MiB: one of exactly 1,048,576 bytes (many
// reads long) is read whole, one byte more makes the file malformed.
TEST_F(InitTest, ReadsAFileOfOneMebibyteAndNoMore) {
    write_settings(record_of_size(1048576));
    EXPECT_EQ(init(dir_).prefix, std::string(1048576 - 12, 'x'));
    write_settings(record_of_size(1048577));
    EXPECT_EQ(init(dir_).prefix, "");
}

// The size a file reports is not a promise: a sparse file of 64 GB costs
// nothing to make and must cost the reader no more than a small one.
TEST_F(InitTest, SparseSixtyFourGigabyteFileGivesDefault) {
    const std::string path = dir_ + "/tessaly.ron";
    write_settings("(prefix: \"win\")");
    ASSERT_EQ(::truncate(path.c_str(), off_t{64} << 30), 0) << std::strerror(errno);
    EXPECT_EQ(init(dir_).prefix, "");
}

TEST_F(InitTest, MissingFileGivesDefault) {
    EXPECT_EQ(init(dir_).prefix, "");
}

TEST_F(InitTest, MalformedFileGivesDefault) {
    write_settings("Config(prefix: \"win\") trailing");
    EXPECT_EQ(init(dir_).prefix, "");
}

TEST_F(InitTest, SettingsPathThatIsADirectoryGivesDefault) {
    ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/tessaly.ron"));
    EXPECT_EQ(init(dir_).prefix, "");
}

// A pipe at the path would block a plain open until a writer came; the init
// job must neither wait for one nor read from it.
TEST_F(InitTest, SettingsPathThatIsAPipeGivesDefaultWithoutWaiting) {
    ASSERT_EQ(::mkfifo((dir_ + "/tessaly.ron").c_str(), 0600), 0);
    EXPECT_EQ(init(dir_).prefix, "");
}

TEST_F(InitTest, UnreadableFileGivesDefault) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    write_settings("(prefix: \"win\")");
    ASSERT_EQ(::chmod((dir_ + "/tessaly.ron").c_str(), 0), 0);
    EXPECT_EQ(init(dir_).prefix, "");
}

// A zero byte cannot be part of a path; cut there, the text would name a
// different directory, whose settings must not be read instead.
TEST_F(InitTest, DirectoryTextWithZeroByteGivesDefault) {
    write_settings("(prefix: \"win\")");
    EXPECT_EQ(init(dir_ + std::string(1, '\0') + "elsewhere").prefix, "");
}

// The one word the reader ever writes: a line for each row field whose value
// is none of the words it takes, naming them and the default it keeps, while
// the rest of the file is applied.
TEST_F(InitTest, RefusedRowFieldsAreNamedOneLineEach) {
    write_settings(
        "Config(prefix: \"win\", order: Latest, best_match_first: 1, focused_window: First,\n"
        "       special_workspaces: Last, show_workspace: yes, words_any_order: \"true\",\n"
        "       windows: Focused, highlight: on, icons: Theme)\n");
    ::testing::internal::CaptureStderr();
    const Config config = init(dir_);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(config, (Config{"win", {}}));
    EXPECT_EQ(written,
              "tessaly.ron: order takes Compositor or Recent; it stays Compositor\n"
              "tessaly.ron: best_match_first takes false or true; it stays false\n"
              "tessaly.ron: focused_window takes Listed, Last or Hidden; it stays Listed\n"
              "tessaly.ron: special_workspaces takes Listed or Hidden; it stays Listed\n"
              "tessaly.ron: show_workspace takes false or true; it stays false\n"
              "tessaly.ron: words_any_order takes false or true; it stays false\n"
              "tessaly.ron: windows takes All, Workspace, Monitor or Class; it stays All\n"
              "tessaly.ron: highlight takes false or true; it stays false\n"
              "tessaly.ron: icons takes Class or Desktop; it stays Class\n");
}

TEST_F(InitTest, RefusedRowFieldKeepsTheOthers) {
    write_settings("(prefix: \"\", order: Recent, focused_window: last, show_workspace: true)");
    ::testing::internal::CaptureStderr();
    const Config config = init(dir_);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tessaly.ron: focused_window takes Listed, Last or Hidden; it stays Listed\n");
    RowSettings rows;
    rows.order = Order::Recent;
    rows.show_workspace = true;
    EXPECT_EQ(config, (Config{"", rows}));
}

// Every other trouble stays silent, also when the file holds a refused value.
TEST_F(InitTest, NothingWrittenForGoodOrMalformedFiles) {
    const std::vector<std::string> files = {
        "(prefix: \"p\", order: Recent, words_any_order: true)",
        "(prefix: \"p\", order: Latest) trailing",
        "(prefix: \"p\", order: Recent, order: Recent)",
        "(order: Latest)",
    };
    for (const std::string& file : files) {
        write_settings(file);
        ::testing::internal::CaptureStderr();
        (void)init(dir_);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << file;
    }
}

// Under icons Desktop the entries are read as the settings are, from the
// application directories the environment names.
TEST_F(InitTest, IconsDesktopReadsTheEntriesWithTheSettings) {
    const std::string data = dir_ + "/data";
    std::filesystem::create_directories(data + "/applications");
    std::ofstream(data + "/applications/org.wezfurlong.wezterm.desktop")
        << "[Desktop Entry]\nName=WezTerm\nIcon=org.wezfurlong.wezterm\n";
    std::ofstream(data + "/applications/code.desktop")
        << "[Desktop Entry]\nStartupWMClass=Code\nIcon=vscode\n";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir_ + "/none").c_str(), 1);

    write_settings("(prefix: \"\", icons: Desktop)");
    const Config desktop = init(dir_);
    ASSERT_NE(desktop.rows.desktop_icons, nullptr);
    EXPECT_EQ(desktop.rows.desktop_icons->icon_for("Code"), "vscode");
    EXPECT_EQ(desktop.rows.desktop_icons->icon_for("org.wezfurlong.wezterm"),
              "org.wezfurlong.wezterm");
    EXPECT_EQ(desktop.rows.desktop_icons->icon_for("jetbrains-idea"), "jetbrains-idea");

    // Under the default nothing is read.
    write_settings("(prefix: \"\")");
    EXPECT_EQ(init(dir_).rows.desktop_icons, nullptr);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
}

TEST(SettingsPathTest, AppendsExactlyOneSlashAndTheFileName) {
    EXPECT_EQ(settings_path(""), "/tessaly.ron");
    EXPECT_EQ(settings_path("/home/u/.config"), "/home/u/.config/tessaly.ron");
    EXPECT_EQ(settings_path("/home/u/.config/"), "/home/u/.config//tessaly.ron");
    EXPECT_EQ(settings_path(" dir "), " dir /tessaly.ron");
}

}  // namespace
}  // namespace tessaly::settings
