// The entries read from real directories: their precedence, and the bounds
// that keep a strange directory from costing the init job more than a known
// amount (entries over 64 KiB skipped, at most 10,000 files read, nothing
// but regular files opened for reading).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/entry_files.hpp"

namespace tessaly::desktop {
namespace {

class EntryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path() / "tessaly-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // `dir` under the scratch root, made if missing.
    std::string dir(const std::string& name) {
        const std::string path = root_ + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string icon_entry(const std::string& icon, std::size_t size = 0) {
        std::string text = "[Desktop Entry]\nIcon=" + icon + "\n";
        if (size > text.size()) {
            text += "#" + std::string(size - text.size() - 2, 'x') + "\n";
        }
        return text;
    }

    std::string root_;
};

TEST_F(EntryFiles, AnEarlierDirectoryHidesTheSameFileLater) {
    const std::string home = dir("home/applications");
    const std::string system = dir("usr/applications");
    write(home + "/foot.desktop", icon_entry("my-foot"));
    write(system + "/foot.desktop", icon_entry("foot"));
    write(system + "/kitty.desktop", icon_entry("kitty-icon"));
    // A deleted entry still hides the system's one.
    write(home + "/htop.desktop", "[Desktop Entry]\nIcon=x\nHidden=true\n");
    write(system + "/htop.desktop", icon_entry("htop"));
    const IconNames icons = read_icon_names({home, root_ + "/missing", system});
    EXPECT_EQ(icons.icon_for("foot"), "my-foot");
    EXPECT_EQ(icons.icon_for("kitty"), "kitty-icon");
    EXPECT_EQ(icons.icon_for("htop"), "htop");
    EXPECT_EQ(icons.entries(), 2u);
}

TEST_F(EntryFiles, OnlyRegularFilesOfUpTo64KiB) {
    const std::string apps = dir("applications");
    write(apps + "/exact.desktop", icon_entry("exact-icon", 65536));
    write(apps + "/over.desktop", icon_entry("over-icon", 65537));
    write(apps + "/target", icon_entry("linked-icon"));
    ASSERT_EQ(::symlink((apps + "/target").c_str(), (apps + "/linked.desktop").c_str()), 0);
    // Opening a FIFO for reading would wait for a writer.
    ASSERT_EQ(::mkfifo((apps + "/fifo.desktop").c_str(), 0600), 0);
    std::filesystem::create_directory(apps + "/folder.desktop");
    write(apps + "/folder.desktop/inner.desktop", icon_entry("inner-icon"));
    write(apps + "/notes.txt", icon_entry("text-icon"));
    ASSERT_EQ(std::filesystem::file_size(apps + "/exact.desktop"), 65536u);
    const IconNames icons = read_icon_names({apps});
    EXPECT_EQ(icons.icon_for("exact"), "exact-icon");
    EXPECT_EQ(icons.icon_for("over"), "over");
    EXPECT_EQ(icons.icon_for("linked"), "linked-icon");
    EXPECT_EQ(icons.icon_for("fifo"), "fifo");
    EXPECT_EQ(icons.icon_for("inner"), "inner");
    EXPECT_EQ(icons.icon_for("notes"), "notes");
}

// 10,000 files are read in all, the first directory's first, each
// directory's in the order of their names.
TEST_F(EntryFiles, AtMostTenThousandFilesAreRead) {
    const std::string first = dir("a/applications");
    const std::string second = dir("b/applications");
    for (int k = 0; k < 9999; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/app%05d.desktop", k);
        write(first + name, icon_entry("icon" + std::to_string(k)));
    }
    write(second + "/last.desktop", icon_entry("last-icon"));
    write(second + "/past.desktop", icon_entry("past-icon"));
    const IconNames icons = read_icon_names({first, second});
    EXPECT_EQ(icons.icon_for("app00000"), "icon0");
    EXPECT_EQ(icons.icon_for("app09998"), "icon9998");
    EXPECT_EQ(icons.icon_for("last"), "last-icon");
    EXPECT_EQ(icons.icon_for("past"), "past");
    EXPECT_EQ(icons.entries(), 10000u);
}

// One directory of more: 10,000 of its files, whichever it lists first.
TEST_F(EntryFiles, OneDirectoryOfMoreGivesTenThousand) {
    const std::string apps = dir("applications");
    for (int k = 0; k < 10001; ++k) {
        write(apps + "/app" + std::to_string(k) + ".desktop", icon_entry("i"));
    }
    EXPECT_EQ(read_icon_names({apps}).entries(), 10000u);
}

}  // namespace
}  // namespace tessaly::desktop
