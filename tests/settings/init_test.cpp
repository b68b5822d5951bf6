// init through a real temporary directory, given as the directory text the
// host passed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings.hpp"
#include "settings/settings_file.hpp"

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

TEST(SettingsPathTest, AppendsExactlyOneSlashAndTheFileName) {
    EXPECT_EQ(settings_path(""), "/tessaly.ron");
    EXPECT_EQ(settings_path("/home/u/.config"), "/home/u/.config/tessaly.ron");
    EXPECT_EQ(settings_path("/home/u/.config/"), "/home/u/.config//tessaly.ron");
    EXPECT_EQ(settings_path(" dir "), " dir /tessaly.ron");
}

}  // namespace
}  // namespace tessaly::settings
