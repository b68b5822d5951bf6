// Every tool behaves as a Unix tool: full help on standard output, its name and
// the project's version, `--name=value` beside `--name value`, `--` ending the
// options, complaints as one line "TOOL: MESSAGE" on standard error with the
// system's reason, and exit statuses 0, 1 and 2.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "support/readable.hpp"
#include "support/run_program.hpp"
#include "support/windows.hpp"

namespace {

using tessaly::test::ProgramRun;
using tessaly::test::run_program;

// The built programs are run as child processes, and their exit status, output and complaints are
// compared with the text expected. A table of names and paths drives a parameterized suite that
// asks the same of each tool; the other tests take up option values, the simulator's limits, the
// filter's input and output, and the host's query and select. For the host's tests a simulator
// runs in the test process, and the child finds it through the signature in its environment.
// Status 1 means that nothing was found, and 2 that something went wrong.
struct Tool {
    const char* name;
    const char* path;
};

// The name is what the tool must call itself in its help, version and complaints. A row added here
// goes through each EveryTool test.
const Tool TOOLS[] = {
    {"tessaly-host", TESSALY_HOST_BINARY},
    {"tessaly-filter", TESSALY_FILTER_BINARY},
    {"tessaly-sim", TESSALY_SIM_BINARY},
    {"tessaly-pick", TESSALY_PICK_BINARY},
};

void PrintTo(const Tool& tool, std::ostream* os) {
    *os << tool.name << " (" << tool.path << ")";
}

// The tests on this fixture run once for each row of TOOLS, through the INSTANTIATE_TEST_SUITE_P
// further down.
class EveryTool : public testing::TestWithParam<Tool> {};

TEST_P(EveryTool, HelpIsTheWholeTextOnStandardOutput) {
    const ProgramRun run = run_program(GetParam().path, {"--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    // With 0 as the last start allowed, rfind matches only at the beginning of the output.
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
    // The complaint must not reach standard output, where a pipeline would take it for data.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              std::string(GetParam().name) + ": unknown option '--no-such-option' (try --help)\n");
}

// `program ARGS... >/dev/full`.
ProgramRun run_into_full_disk(const std::string& program, std::vector<std::string> args,
                              const std::string& input = "") {
    // The input travels in a variable and is printed through '%s', so the shell and printf leave
    // its quotes, backslashes and percent signs alone. Without input there is no pipe, and
    // standard input stays as run_program sets it.
    const std::string feed = input.empty() ? "" : "printf '%s' \"$INPUT\" | ";
    // After -c and the script, sh takes the next argument as $0 and the rest as $@, so the program
    // and its arguments need no quoting. The exec puts the program in the shell's place, so the
    // status is its own. Writes to /dev/full fail with ENOSPC.
    args.insert(args.begin(), {"-c", feed + "exec \"$0\" \"$@\" >/dev/full", program});
    return run_program("sh", args, {"INPUT=" + input});
}

// Buffered output may fail only when it is flushed at the end, so a tool that never looks at that
// result would exit with 0 here.
TEST_P(EveryTool, HelpThatCannotBeWrittenFailsWithTheReason) {
    for (const char* asked : {"--help", "--version"}) {
        const ProgramRun run = run_into_full_disk(GetParam().path, {asked});
        EXPECT_EQ(run.status, 2) << asked;
        EXPECT_EQ(run.err, std::string(GetParam().name) +
                               ": cannot write standard output: No space left on device\n")
            << asked;
    }
}

// Each option that takes a value takes it after '=' as well; a flag refuses one.
TEST(OptionValues, TakeTheNameEqualsValueForm) {
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Most rows give a value that is refused, because the complaint then shows what was taken from
    // behind the '=': --height=0 must come back as '0'. The --clients row fails on its file, which
    // shows that --schema=current before it was accepted. The --log row names a real plugin so
    // that the log is what fails.
    const Case cases[] = {
        {TESSALY_HOST_BINARY, {"check", std::string("--plugin=") + TESSALY_PLUGIN_PATH}, 0, ""},
        {TESSALY_HOST_BINARY,
         {"check", "--plugin=/nonexistent/libx.so"},
         2,
         // The path is said once, not again by the loader's own words.
         "tessaly-host: cannot load /nonexistent/libx.so: cannot open shared object file: No such "
         "file or directory\n"},
        {TESSALY_HOST_BINARY,
         {"select", "--row=x", "a"},
         2,
         "tessaly-host: select: --row needs a row number, got 'x' (try --help)\n"},
        {TESSALY_FILTER_BINARY,
         {"--sort=yes", "a"},
         2,
         "tessaly-filter: --sort takes no value (try --help)\n"},
        {TESSALY_SIM_BINARY,
         {"--schema=current", "--clients=/nonexistent/windows.json"},
         2,
         "tessaly-sim: cannot read /nonexistent/windows.json: No such file or directory\n"},
        {TESSALY_SIM_BINARY,
         {"--flood=yes"},
         2,
         "tessaly-sim: --flood takes no value (try --help)\n"},
        {TESSALY_PICK_BINARY,
         {"--height=0"},
         2,
         "tessaly-pick: --height needs a number of rows from 1 to 1000, got '0' (try --help)\n"},
        {TESSALY_PICK_BINARY,
         {"--plugin=/nonexistent/libx.so"},
         2,
         "tessaly-pick: cannot load /nonexistent/libx.so: cannot open shared object file: No such "
         "file or directory\n"},
        {TESSALY_PICK_BINARY,
         {std::string("--plugin=") + TESSALY_PLUGIN_PATH, "--log=/nonexistent/pick.log"},
         2,
         "tessaly-pick: cannot open the log /nonexistent/pick.log: No such file or directory\n"},
        {TESSALY_PICK_BINARY,
         {"--print-result=yes"},
         2,
         "tessaly-pick: --print-result takes no value (try --help)\n"},
        {TESSALY_PICK_BINARY,
         {"--query=ki", "firefox"},
         2,
         "tessaly-pick: unexpected argument 'firefox' (try --help)\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_program(c.tool, c.args);
        EXPECT_EQ(run.status, c.status) << c.tool << " " << c.args.front() << "\n" << run.err;
        EXPECT_EQ(run.err, c.err) << c.tool << " " << c.args.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryTool, testing::ValuesIn(TOOLS),
                         [](const testing::TestParamInfo<Tool>& info) {
                             // The tools' names hold a hyphen, which gtest does not take in a
                             // test's name.
                             return tessaly::test::test_name(info.param.name);
                         });

// The value is a separate argument here; the message is the same as for --clients=FILE in the
// table above.
TEST(CompositorSim, AnUnreadableFileIsNamedWithTheSystemsReason) {
    const ProgramRun run = run_program(TESSALY_SIM_BINARY, {"--clients", "/nonexistent/windows.json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "tessaly-sim: cannot read /nonexistent/windows.json: No such file or directory\n");
}

// The signature names a directory, so one with a slash in it could lead elsewhere. "." and ".."
// hold no slash and still name no directory of their own, so a search for slashes alone would let
// them through.
TEST(CompositorSim, RefusesASignatureThatLeavesItsDirectory) {
    // The process id keeps the name apart from those of other runs, whose leftovers would upset
    // the last check.
    const std::string outside = "tessaly-tools-sim-escape-" + std::to_string(::getpid());
    for (const std::string& signature :
         {"../" + outside, std::string("a/b"), std::string(".."), std::string(".")}) {
        const ProgramRun run = run_program(TESSALY_SIM_BINARY, {"--signature", signature});
        EXPECT_EQ(run.status, 2) << signature;
        EXPECT_EQ(run.err.rfind("tessaly-sim: --signature must be one directory name", 0), 0u)
            << run.err;
        EXPECT_EQ(run.out, "") << signature;
    }
    // From a directory directly below /tmp, "../" and the name would lead here.
    EXPECT_FALSE(std::filesystem::exists("/tmp/" + outside));
}

TEST(CompositorSim, RefusesMoreWindowsThanItCanWrite) {
    // The first count is one past the limit. The last has 23 digits and fits no 64-bit integer, so
    // it must be refused as well and not wrap round to a smaller count.
    for (const char* count : {"1000001", "100000000", "99999999999999999999999"}) {
        const ProgramRun run = run_program(TESSALY_SIM_BINARY, {"--generate", count});
        EXPECT_EQ(run.status, 2) << count;
        EXPECT_EQ(run.err,
                  "tessaly-sim: --generate needs a count from 0 to 1000000 (try --help)\n")
            << count;
    }
}

TEST(Filter, AWriteThatFailsSaysWhy) {
    // Two of the three lines match, so there is output to lose; the failed write must turn a
    // successful search into status 2.
    const ProgramRun run = run_into_full_disk(TESSALY_FILTER_BINARY, {"ab"}, "ab\nxy\nab\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tessaly-filter: cannot write standard output: No space left on device\n");
}

TEST(Filter, OptionsMayFollowThePattern) {
    // The pattern is "a" and both options come after it. Both lines hold an "a", so both are
    // printed.
    const ProgramRun run = run_program("sh", {"-c", "printf 'xa\\nab\\n' | \"$0\" a --sort --scores",
                                              TESSALY_FILTER_BINARY});
    EXPECT_EQ(run.status, 0) << run.err;
    // The tab in front of the line comes from --scores. Neither the scores nor the order of the
    // lines is checked.
    EXPECT_NE(run.out.find("\tab\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\txa\n"), std::string::npos) << run.out;
}

// A file on standard input is read from where its descriptor stands, and left
// at its end, as reading it would: the shell's `{ ...; } < file` sees the same.
TEST(Filter, AFileOnStandardInputIsReadFromItsOffsetAndLeftAtItsEnd) {
    const std::string file = testing::TempDir() + "tessaly-filter-offset-" + std::to_string(::getpid());
    // The redirection belongs to the braces, so read, the filter and cat share one file offset.
    // read takes "ab first", the filter starts at "ab second", and cat finds nothing left. A
    // filter that started at the beginning would print "ab first" too; one that put the offset
    // back would leave lines for cat to print after "after: ".
    const ProgramRun run = run_program(
        "sh", {"-c",
               "printf 'ab first\\nab second\\nzz\\n' >\"$1\" && "
               "{ read -r skipped; \"$0\" ab; echo \"after: $(cat)\"; } <\"$1\"; rm -f \"$1\"",
               TESSALY_FILTER_BINARY, file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ab second\nafter: \n");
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
    // A fatal failure in SetUp makes gtest skip the test's body, so no test runs against a
    // simulator that did not start.
    void SetUp() override {
        namespace windows = tessaly::search::testing_windows;
        sim_.set_behaviour(windows::listing(windows::clients_json({{"kitty", "htop", 4242}})));
        auto started = sim_.start();
        ASSERT_TRUE(started) << started.error();
    }

    // Adds the plugin right behind the subcommand, so args must not be empty: {"query", "ht"}
    // becomes query --plugin PATH ht. At the end it would come after a "--" and no longer count as
    // an option. The signature goes to the child alone; this process's environment stays as it is.
    ProgramRun host(std::vector<std::string> args, const std::string& signature) {
        args.insert(args.begin() + 1, {"--plugin", TESSALY_PLUGIN_PATH});
        return run_program(TESSALY_HOST_BINARY, args, {"HYPRLAND_INSTANCE_SIGNATURE=" + signature});
    }
    ProgramRun served(std::vector<std::string> args) { return host(std::move(args), sim_.signature()); }
    // The signature is not the one sim_ serves, so the child meets no compositor although the
    // simulator is running.
    ProgramRun unserved(std::vector<std::string> args) {
        return host(std::move(args), tessaly::sim::fresh_signature());
    }

    // gtest builds a new fixture for each test, so the requests recorded here are that test's own.
    tessaly::sim::Simulator sim_;
};

// A row has three fields with tabs between them: the pid, the class, and the class and title
// joined by a colon.
TEST_F(HostStatus, QueryWithRowsSucceeds) {
    const ProgramRun run = served({"query", "ht"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "4242\tkitty\tkitty: htop\n");
}

TEST(HostQuery, ATitleIsOneEscapedRowWhateverItHolds) {
    namespace windows = tessaly::search::testing_windows;
    tessaly::sim::Simulator sim;
    // A forged second row, a clipboard write (OSC 52), a status query that
    // makes the terminal type its answer, a C1 CSI and a right-to-left override.
    const std::string title = "a\n4242\tkitty\tforged\x1b]52;c;aGk=\x07\x1b[6n\xc2\x9b" "2J\u202E";
    sim.set_behaviour(windows::listing(windows::clients_json({{"kitty", title, 4242}})));
    auto started = sim.start();
    ASSERT_TRUE(started) << started.error();
    // The empty pattern lists the window without having to match its title.
    const ProgramRun run =
        run_program(TESSALY_HOST_BINARY, {"query", "--plugin", TESSALY_PLUGIN_PATH, ""},
                    {"HYPRLAND_INSTANCE_SIGNATURE=" + sim.signature()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The only real tabs left are the two between the fields, and the only line break is the one
    // ending the row; those from the title appear as \t and \n in plain letters.
    EXPECT_EQ(run.out,
              "4242\tkitty\tkitty: a\\n4242\\tkitty\\tforged\\x1B]52;c;aGk=\\x07\\x1B[6n"
              "\\u{009B}2J\\u{202E}\n");
}

// Finding nothing is an answer and not an error: status 1, with no complaint.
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
    // The text after "SocketIo(" is left open.
    EXPECT_NE(run.err.find("A error occured while parsing the output from the hypr socket: SocketIo("),
              std::string::npos)
        << run.err;
}

// A session of today's releases whose list holds a window the plugin
// leaves out (a title that is a number): the plugin says so once, and the
// list it read is still a good list.
TEST(HostQuery, AListThatLeftAWindowOutIsStillAList) {
    namespace windows = tessaly::search::testing_windows;
    std::string runtime = testing::TempDir() + "tessaly-host-left-out-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so the string must be writable, and
    // runtime holds the real path from here on.
    ASSERT_NE(::mkdtemp(runtime.data()), nullptr);
    tessaly::sim::Behaviour listing;
    // Written by hand because clients_json turns each title into a JSON string and could not
    // produce the number 7.
    listing.clients_json =
        R"([{"address":"0x1","class":"kitty","title":"htop","pid":4242,"fullscreenClient":0},)"
        R"({"address":"0x2","class":"foot","title":7,"pid":5,"fullscreenClient":0}])";
    tessaly::sim::Simulator sim(tessaly::sim::SimulatorOptions{{}, {}, listing, runtime});
    auto started = sim.start();
    ASSERT_TRUE(started) << started.error();
    // The child needs both: the runtime directory the simulator was given, and the signature it
    // serves under.
    const std::vector<std::string> environment = {"HYPRLAND_INSTANCE_SIGNATURE=" + sim.signature(),
                                                  "XDG_RUNTIME_DIR=" + runtime};
    const std::string said =
        "A window without a usable \"title\" was left out of the hypr socket's list; later ones "
        "are left out silently\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err_end;
    };
    // Only the end of standard error is compared. For select the last line is the host's own
    // complaint about the row, so what the plugin said before it is not checked there. That
    // complaint counts 0 rows with status 1, as for a list that was read, where an unreadable one
    // would give 2.
    const Case cases[] = {
        {{"query", "ht"}, 0, "4242\tkitty\tkitty: htop\n", said},
        {{"query", "firefox"}, 1, "", said},
        {{"query", "--json", "firefox"}, 1, "[]\n", said},
        {{"select", "--row", "0", "firefox"}, 1, "",
         "tessaly-host: select: row 0 does not exist (0 rows)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, {"--plugin", TESSALY_PLUGIN_PATH});
        const ProgramRun run = run_program(TESSALY_HOST_BINARY, args, environment);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_TRUE(run.err.ends_with(c.err_end)) << c.args.back() << "\n" << run.err;
    }
    // The simulator serves inside the runtime directory, so it is stopped before the directory is
    // removed.
    sim.stop();
    std::filesystem::remove_all(runtime);
}

// Rows count from 0: the one match is row 0, so row 1 is the first that does not exist.
TEST_F(HostStatus, SelectOfARowThatIsNotThereFindsNothing) {
    const ProgramRun run = served({"select", "--row", "1", "ht"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("row 1 does not exist (1 rows)"), std::string::npos) << run.err;
}

// A list that could not be read has no row 0 either, so the host must report the failed read, with
// status 2, instead of a missing row.
TEST_F(HostStatus, SelectWithNoCompositorIsNotANoSuchRow) {
    const ProgramRun run = unserved({"select", "--row", "0", "ht"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("SocketIo("), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run.err;
}

// The focus request must be the last one the simulator received, and it names the window by the
// pid from SetUp's list.
TEST_F(HostStatus, SelectFocusesAndCloses) {
    const ProgramRun run = served({"select", "--row", "0", "--", "ht"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Close\n");
    EXPECT_EQ(sim_.requests().back(), "j/dispatch focuswindow pid:4242");
}

}  // namespace
