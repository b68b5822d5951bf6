// Which plugin tessaly-host loads when none is named: the installed one
// beside it, and the build tree's only when nothing is installed. An
// installed plugin that is there but cannot be reached is the one it tries,
// so the failure names it and says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/environment.hpp"
#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using tessaly::test::EmptyDirectory;
using tessaly::test::run_program;

enum class Installed { Plugin, Nothing, Unreachable };

struct Layout {
    const char* name;
    Installed installed;
    bool build_tree_plugin;  // lib/libtessaly.so, as in a build tree
};

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

class DefaultPlugin : public testing::TestWithParam<Layout> {};

TEST_P(DefaultPlugin, IsTheInstalledOneUnlessNothingIsInstalled) {
    const Layout& layout = GetParam();
    const EmptyDirectory prefix;
    const fs::path root = prefix.path();
    fs::create_directories(root / "bin");
    fs::copy_file(TESSALY_HOST_BINARY, root / "bin/tessaly-host");
    const fs::path plugin_dir = root / TESSALY_PLUGIN_DIR;
    const fs::path installed = plugin_dir / "libtessaly.so";
    const fs::path build_tree = root / "lib/libtessaly.so";
    fs::create_directories(plugin_dir.parent_path());
    switch (layout.installed) {
        case Installed::Plugin:
            fs::create_directory(plugin_dir);
            fs::copy_file(TESSALY_PLUGIN_PATH, installed);
            break;
        case Installed::Nothing:
            break;
        case Installed::Unreachable:
            // A link to itself: the directory is there, and no one, root
            // included, gets through it.
            fs::create_directory_symlink(plugin_dir.filename(), plugin_dir);
            break;
    }
    if (layout.build_tree_plugin) {
        fs::copy_file(TESSALY_PLUGIN_PATH, build_tree);
    }

    const auto run = run_program((root / "bin/tessaly-host").string(), {"check"});
    switch (layout.installed) {
        case Installed::Plugin:
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("plugin:        " + installed.string() + "\n"), std::string::npos)
                << run.out;
            break;
        case Installed::Nothing:
            if (layout.build_tree_plugin) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_NE(run.out.find("plugin:        " + build_tree.string() + "\n"),
                          std::string::npos)
                    << run.out;
            } else {
                EXPECT_EQ(run.status, 2);
                EXPECT_EQ(run.err.rfind("tessaly-host: cannot load " + build_tree.string() + ": ", 0),
                          0u)
                    << run.err;
            }
            break;
        case Installed::Unreachable:
            EXPECT_EQ(run.status, 2) << run.out;
            EXPECT_EQ(run.err.rfind("tessaly-host: cannot load " + installed.string() + ": ", 0), 0u)
                << run.err;
            EXPECT_NE(run.err.find("Too many levels of symbolic links"), std::string::npos) << run.err;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DefaultPlugin,
    testing::Values(Layout{"InstalledBesideABuildTreeOne", Installed::Plugin, true},
                    Layout{"OnlyInTheBuildTreePlace", Installed::Nothing, true},
                    Layout{"Nowhere", Installed::Nothing, false},
                    Layout{"InstalledButUnreachableBesideABuildTreeOne", Installed::Unreachable, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
