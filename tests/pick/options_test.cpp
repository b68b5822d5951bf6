// The command line of tessaly-pick.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "options.hpp"
#include "support/readable.hpp"

namespace tessaly::pick {
namespace {

// Checks how parse_options() turns an argument list into Options or an error text, without
// starting the program. The tests call it through parse(), whose list holds the arguments after
// the program name. Accepted lists have the fields of the value compared, while the Refused suite
// looks for a fragment of the error text. One test also splits help_text() into entries and tries
// a fixed list of options on both the help and the parser, so the two cannot drift apart. The
// tests share no state.
Result<Options, std::string> parse(std::vector<std::string_view> args) {
    return parse_options(args);
}

TEST(CommandLine, DefaultsWithoutArguments) {
    auto options = parse({});
    ASSERT_TRUE(options);
    EXPECT_EQ(options.value().height, 12u);
    EXPECT_FALSE(options.value().plugin);
    EXPECT_FALSE(options.value().config);
    EXPECT_FALSE(options.value().log);
    EXPECT_FALSE(options.value().print_result);
    EXPECT_EQ(options.value().query, "");
}

TEST(CommandLine, EveryOptionInBothSpellings) {
    // The two lists must give the same Options: the first passes each value as the next argument,
    // the second joins it with '='. The flag --print-result takes no value, so it is spelled alike
    // in both.
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"--plugin", "p.so", "--config", "cfg", "--log", "l.txt", "--height", "5",
              "--query", "ki ht", "--print-result"},
             {"--plugin=p.so", "--config=cfg", "--log=l.txt", "--height=5", "--query=ki ht",
              "--print-result"}}) {
        auto options = parse(args);
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(options.value().plugin, "p.so");
        EXPECT_EQ(options.value().config, "cfg");
        EXPECT_EQ(options.value().log, "l.txt");
        EXPECT_EQ(options.value().height, 5u);
        EXPECT_EQ(options.value().query, "ki ht");
        EXPECT_TRUE(options.value().print_result);
    }
}

TEST(CommandLine, TheQueryMayBeEmptyOrLookLikeAnOption) {
    EXPECT_EQ(parse({"--query", ""}).value().query, "");
    EXPECT_EQ(parse({"--query="}).value().query, "");
    // The argument after --query is taken as its value whatever it looks like, so "--height" is
    // the text here and not an option that lacks its number.
    EXPECT_EQ(parse({"--query", "--height"}).value().query, "--height");
    EXPECT_EQ(parse({"--query=東京 é"}).value().query, "東京 é");
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    auto options = parse({"--height", "3", "--"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options.value().height, 3u);
}

TEST(CommandLine, HelpAndVersion) {
    EXPECT_TRUE(parse({"--help"}).value().help);
    EXPECT_TRUE(parse({"-h"}).value().help);
    EXPECT_TRUE(parse({"--version"}).value().version);
    EXPECT_EQ(version_text(), "tessaly-pick " TESSALY_PROJECT_VERSION "\n");
}

// Every option the command line takes is in the help, each described in
// whole sentences: a description's brackets close within it.
TEST(CommandLine, TheHelpListsEveryOptionWithItsWholeDescription) {
    std::istringstream help(help_text());
    std::map<std::string, std::string> described;  // option -> its description
    std::string current;
    for (std::string line; std::getline(help, line);) {
        // An entry begins with two blanks and a dash, and lines indented by at least 18 blanks
        // continue it. Any other line closes the entry, which keeps the rest of the help out of
        // the last description.
        if (line.starts_with("  -")) {
            std::istringstream words(line);
            words >> current;
            // Skips the two blanks and the option itself: "  --log X" is stored under "--log" as "
            // X".
            described[current] = line.substr(2 + current.size());
        } else if (!current.empty() && line.starts_with(std::string(18, ' '))) {
            described[current] += line;
        } else {
            current.clear();
        }
    }
    for (const char* option : {"--plugin", "--config", "--height", "--query", "--log",
                               "--print-result", "--help", "--version", "--"}) {
        ASSERT_TRUE(described.count(option)) << option << " is not in the help";
        const std::string& text = described[option];
        // Comparing the two counts catches a description that was cut inside a bracket, such as
        // "(one" with one '(' and no ')'.
        EXPECT_EQ(std::count(text.begin(), text.end(), '('), std::count(text.begin(), text.end(), ')'))
            << option << ":" << text;
        // Flags and "--" parse alone and the others need a value. The value is "3" because
        // --height refuses text that is not a number.
        EXPECT_TRUE(parse({option}) || parse({option, "3"}))
            << option << " is in the help but not taken";
    }
}

struct BadCase {
    const char* name;
    std::vector<std::string_view> args;
    // A fragment that the error must contain, not the whole message.
    std::string reason;
};

// gtest finds this function by argument-dependent lookup when it prints a parameter.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name << ": tessaly-pick";
    for (std::string_view arg : c.args) {
        *os << " " << tessaly::test::shown(arg);
    }
}

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, NamesTheProblem) {
    auto options = parse(GetParam().args);
    // Has to be fatal, because error() is read next and a successful result holds none.
    ASSERT_FALSE(options);
    EXPECT_NE(options.error().find(GetParam().reason), std::string::npos) << options.error();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Refused,
    ::testing::Values(BadCase{"UnknownOption", {"--heigth", "3"}, "unknown option '--heigth'"},
                      BadCase{"UnknownWithValue", {"--heigth=3"}, "unknown option '--heigth'"},
                      BadCase{"LoneDash", {"-"}, "unexpected argument '-'"},
                      BadCase{"StrayArgument", {"firefox"}, "unexpected argument 'firefox'"},
                      BadCase{"MissingValue", {"--plugin"}, "--plugin needs a value"},
                      BadCase{"EmptyValue", {"--log="}, "--log needs a non-empty value"},
                      BadCase{"ZeroHeight", {"--height", "0"}, "--height needs a number"},
                      BadCase{"HeightNotANumber", {"--height", "12x"}, "got '12x'"},
                      BadCase{"FlagWithValue", {"--print-result=yes"}, "takes no value"},
                      BadCase{"QueryNotUtf8", {"--query", "fire\xff"}, "--query needs UTF-8 text"},
                      BadCase{"QueryWithoutValue", {"--query"}, "--query needs a value"},
                      BadCase{"ArgumentAfterDoubleDash", {"--", "--help"}, "unexpected argument '--help'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::pick
