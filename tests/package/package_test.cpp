// The Debian package as a user receives it: made by CPack from this build,
// read back with dpkg-deb, unpacked into a scratch root, and its host run
// against the plugin it installed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using tessaly::test::ProgramRun;
using tessaly::test::run_program;

const std::string VERSION = TESSALY_PROJECT_VERSION;
const std::string HOMEPAGE = TESSALY_HOMEPAGE;
// The plugin's directory under /usr, as this build's install dirs say
// (lib/tessaly, or lib/x86_64-linux-gnu/tessaly where the prefix is /usr on
// a multiarch system).
const std::string PLUGIN = std::string("usr/") + TESSALY_PLUGIN_DIR + "/libtessaly.so";
const std::vector<std::string> TOOLS = {"tessaly-host", "tessaly-filter", TESSALY_SIM_NAME,
                                        "tessaly-pick"};

class Package : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "tessaly-package-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        made_ = new ProgramRun(run_program(
            TESSALY_CPACK, {"-G", "DEB", "--config", TESSALY_CPACK_CONFIG, "-B", scratch_.string()}));
        unpacked_ = new ProgramRun(run_program("dpkg-deb", {"-x", deb().string(), root().string()}));
    }
    static void TearDownTestSuite() {
        delete made_;
        delete unpacked_;
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }

    void SetUp() override {
        ASSERT_EQ(made_->status, 0) << made_->out << made_->err;
        ASSERT_TRUE(fs::exists(deb())) << made_->out;
    }

    // The package's name follows Debian's: name, version, architecture.
    static fs::path deb() { return scratch_ / ("tessaly_" + VERSION + "_amd64.deb"); }
    static fs::path root() { return scratch_ / "root"; }

    static std::string field(const std::string& name) {
        const ProgramRun run = run_program("dpkg-deb", {"--field", deb().string(), name});
        EXPECT_EQ(run.status, 0) << run.err;
        std::string value = run.out;
        while (!value.empty() && value.back() == '\n') {
            value.pop_back();
        }
        return value;
    }

    static fs::path scratch_;
    static ProgramRun* made_;
    static ProgramRun* unpacked_;
};

fs::path Package::scratch_;
ProgramRun* Package::made_ = nullptr;
ProgramRun* Package::unpacked_ = nullptr;

TEST_F(Package, NamesItselfWithTheProjectVersionAndAddress) {
    EXPECT_EQ(field("Package"), "tessaly");
    EXPECT_EQ(field("Version"), VERSION);
    EXPECT_EQ(field("Architecture"), "amd64");
    EXPECT_EQ(field("Homepage"), HOMEPAGE);
    EXPECT_EQ(field("Description").rfind("window switcher plugin for Hyprland launchers\n", 0), 0u)
        << field("Description");
}

TEST_F(Package, DependsOnWhatItsBinariesLink) {
    const std::string depends = field("Depends");
    for (const char* library : {"libc6 ", "libstdc++6 ", "libsimdjson"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
}

TEST_F(Package, HoldsThePluginTheToolsTheirPagesAndTheDocuments) {
    const ProgramRun run = run_program("dpkg-deb", {"--contents", deb().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> files;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // "-rwxr-xr-x root/root 1234 date time ./usr/bin/tool": plain files.
        if (!line.empty() && line.front() == '-') {
            files.insert(line.substr(line.rfind(' ') + 1));
        }
        // Every directory is open to everyone, whatever the umask of the
        // build: behind a 0700 one nobody else reaches the plugin.
        if (!line.empty() && line.front() == 'd') {
            EXPECT_EQ(line.substr(0, 10), "drwxr-xr-x") << line;
        }
    }
    // The licence once, in Debian's machine-readable copyright.
    std::set<std::string> expected = {"./" + PLUGIN,
                                      "./usr/share/doc/tessaly/README.md",
                                      "./usr/share/doc/tessaly/copyright",
                                      "./usr/share/doc/tessaly/changelog.gz",
                                      "./usr/share/man/man7/tessaly.7.gz"};
    for (const std::string& tool : TOOLS) {
        expected.insert("./usr/bin/" + tool);
        expected.insert("./usr/share/man/man1/" + tool + ".1.gz");
    }
    EXPECT_EQ(files, expected) << run.out;
}

TEST_F(Package, InstalledHostAcceptsTheInstalledPlugin) {
    ASSERT_EQ(unpacked_->status, 0) << unpacked_->err;
    // No --plugin: the installed host finds the plugin where the package put it.
    const ProgramRun run = run_program((root() / "usr/bin/tessaly-host").string(), {"check"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("plugin:        " + (root() / PLUGIN).string()),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("root module:   zorvex_plugin 0.1.0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Tessaly (icon help-about)"), std::string::npos) << run.out;
}

// What a distribution's archive checks first: Debian's policy, every check
// lintian has, pedantic ones included, with nothing to report.
TEST_F(Package, LintianFindsNothingToReport) {
    const ProgramRun run = run_program("lintian", {"--pedantic", "--fail-on", "error,warning",
                                                   deb().string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(Package, ShipsNoMaintainerScripts) {
    // Nothing to run at install or removal: the plugin's directory is its
    // own, which the dynamic linker never searches, so ldconfig has no part.
    const ProgramRun run = run_program("dpkg-deb", {"--info", deb().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "triggers"}) {
        EXPECT_EQ(run.out.find(std::string(" ") + script + " "), std::string::npos) << run.out;
    }
}

TEST_F(Package, ItsLicenceIsMachineReadableAndItsChangelogNamesThisVersion) {
    ASSERT_EQ(unpacked_->status, 0) << unpacked_->err;
    const fs::path doc = root() / "usr/share/doc/tessaly";
    const ProgramRun copyright = run_program("head", {"-n", "1", (doc / "copyright").string()});
    EXPECT_EQ(copyright.out,
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n");
    const ProgramRun source = run_program("grep", {"^Source: ", (doc / "copyright").string()});
    EXPECT_EQ(source.out, "Source: " + HOMEPAGE + "\n");
    const ProgramRun changelog = run_program("zcat", {(doc / "changelog.gz").string()});
    EXPECT_EQ(changelog.out.rfind("tessaly (" + VERSION + ") ", 0), 0u) << changelog.out;
}

// A stripped binary keeps its dynamic symbols but no symbol table.
bool stripped(const std::string& path) {
    const ProgramRun sections = run_program("readelf", {"--section-headers", "--wide", path});
    return sections.status == 0 && sections.out.find(".symtab") == std::string::npos;
}

TEST_F(Package, InstalledBinariesAreStrippedAndToolsKnowTheirVersion) {
    ASSERT_EQ(unpacked_->status, 0) << unpacked_->err;
    for (const std::string& tool : TOOLS) {
        const std::string path = (root() / "usr/bin" / tool).string();
        const ProgramRun version = run_program(path, {"--version"});
        EXPECT_EQ(version.out, tool + " " + VERSION + "\n") << version.err;
        EXPECT_TRUE(stripped(path)) << tool;
    }
    EXPECT_TRUE(stripped((root() / PLUGIN).string()));
}

}  // namespace
