// Every tool behaves as a Unix tool: full help on standard output, its name and
// the project's version, `--` ending the options, complaints on standard error
// with the system's reason, and exit statuses 0, 1 and 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "support/readable.hpp"
#include "support/run_program.hpp"
#include "support/windows.hpp"

namespace {

using tessaly::test::ProgramRun;
using tessaly::test::run_program;

struct Tool {
    const char* name;
    const char* path;
};

const Tool TOOLS[] = {
    {"tessaly-host", TESSALY_HOST_BINARY},
    {"tessaly-filter", TESSALY_FILTER_BINARY},
    {"compositor-sim", TESSALY_SIM_BINARY},
    {"tessaly-pick", TESSALY_PICK_BINARY},
};

void PrintTo(const Tool& tool, std::ostream* os) {
    *os << tool.name << " (" << tool.path << ")";
}

class EveryTool : public testing::TestWithParam<Tool> {};

TEST_P(EveryTool, HelpIsTheWholeTextOnStandardOutput) {
    const ProgramRun run = run_program(GetParam().path, {"--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(std::string("usage: ") + GetParam().name, 0), 0u) << run.out;
    // More than the usage line: the options and the exit statuses are described.
    EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("exit status"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_P(EveryTool, VersionIsItsNameAndTheProjectVersion) {
    const ProgramRun run = run_program(GetParam().path, {"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(GetParam().name) + " " + TESSALY_PROJECT_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST_P(EveryTool, AnUnknownOptionIsAUsageErrorOnStandardError) {
    const ProgramRun run = run_program(GetParam().path, {"--no-such-option"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(std::string(GetParam().name) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("--no-such-option"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryTool, testing::ValuesIn(TOOLS),
                         [](const testing::TestParamInfo<Tool>& info) {
                             return tessaly::test::test_name(info.param.name);
                         });

TEST(CompositorSim, AnUnreadableFileIsNamedWithTheSystemsReason) {
    const ProgramRun run = run_program(TESSALY_SIM_BINARY, {"--clients", "/nonexistent/windows.json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "compositor-sim: cannot read /nonexistent/windows.json: No such file or directory\n");
}

TEST(Filter, DoubleDashEndsTheOptions) {
    const ProgramRun run = run_program(TESSALY_FILTER_BINARY, {"--", "--help"});
    // "--help" is the pattern; standard input is empty, so nothing matches.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
}

// tessaly-host against the simulator, which serves one window.
class HostStatus : public testing::Test {
  protected:
    void SetUp() override {
        namespace windows = tessaly::search::testing_windows;
        sim_.set_behaviour(windows::listing(windows::clients_json({{"kitty", "htop", 4242}})));
        auto started = sim_.start();
        ASSERT_TRUE(started) << started.error();
    }

    ProgramRun host(std::vector<std::string> args, const std::string& signature) {
        args.insert(args.begin() + 1, {"--plugin", TESSALY_PLUGIN_PATH});
        return run_program(TESSALY_HOST_BINARY, args, {"HYPRLAND_INSTANCE_SIGNATURE=" + signature});
    }
    ProgramRun served(std::vector<std::string> args) { return host(std::move(args), sim_.signature()); }
    ProgramRun unserved(std::vector<std::string> args) {
        return host(std::move(args), tessaly::sim::fresh_signature());
    }

    tessaly::sim::Simulator sim_;
};

TEST_F(HostStatus, QueryWithRowsSucceeds) {
    const ProgramRun run = served({"query", "ht"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "4242\tkitty\tkitty: htop\n");
}

TEST_F(HostStatus, QueryWithNoRowsFindsNothing) {
    const ProgramRun run = served({"query", "firefox"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST_F(HostStatus, QueryWithNoCompositorIsAnErrorInThePluginsWords) {
    const ProgramRun run = unserved({"query", "ht"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("A error occured while parsing the output from the hypr socket: SocketIo("),
              std::string::npos)
        << run.err;
}

TEST_F(HostStatus, SelectOfARowThatIsNotThereFindsNothing) {
    const ProgramRun run = served({"select", "--row", "1", "ht"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("row 1 does not exist (1 rows)"), std::string::npos) << run.err;
}

TEST_F(HostStatus, SelectWithNoCompositorIsNotANoSuchRow) {
    const ProgramRun run = unserved({"select", "--row", "0", "ht"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("SocketIo("), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run.err;
}

TEST_F(HostStatus, SelectFocusesAndCloses) {
    const ProgramRun run = served({"select", "--row", "0", "--", "ht"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Close\n");
    EXPECT_EQ(sim_.requests().back(), "j/dispatch focuswindow pid:4242");
}

}  // namespace
