/*
 * Checks how the host turns an argument list into a Command and how it prints rows. The argument
 * lists go through parse, which yields either a Command or an error message, and the tests assert
 * which one they got before reading it. The output tests compare whole strings, so key order,
 * separators and the final newline are fixed here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.hpp"
#include "support/readable.hpp"

namespace tessaly::host {
namespace {

// The vector is gone once this returns, but the literals behind its views last for the whole
// program, so a Command may keep views of the characters, though not of the vector.
Result<Command, std::string> parse(std::vector<std::string_view> args) {
    return parse_command(args);
}

// The arguments as a shell line would show them.
std::string shown_args(const std::vector<std::string_view>& args) {
    std::string line = "tessaly-host";
    for (std::string_view arg : args) {
        line += " " + test::shown(arg);
    }
    return line;
}

TEST(CommandLine, ParsesEachCommandWithItsOptions) {
    auto q = parse({"query", "--plugin", "/p.so", "--config=/cfg", "--json", "fire fox"});
    // The streamed error is evaluated only when the assertion fails, so a successful Result is not
    // asked for one.
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(q.value().verb, Verb::Query);
    EXPECT_EQ(q.value().plugin, "/p.so");
    EXPECT_EQ(q.value().config, "/cfg");
    EXPECT_TRUE(q.value().json);
    EXPECT_EQ(q.value().text, "fire fox");

    auto s = parse({"select", "kitty", "--row", "3", "--after-init", "250"});
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s.value().verb, Verb::Select);
    EXPECT_EQ(s.value().row, 3u);
    EXPECT_EQ(s.value().after_init_ms, 250u);
    EXPECT_EQ(s.value().text, "kitty");
    EXPECT_FALSE(s.value().plugin);

    auto c = parse({"check"});
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c.value().verb, Verb::Check);

    // Empty text is a real search, and `--` lets a text begin with a dash.
    auto empty = parse({"query", ""});
    // An empty argument counts as a TEXT that was given, while a bare query is refused with "TEXT
    // is missing", so emptiness cannot stand for absence.
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty.value().text, "");
    auto dashed = parse({"query", "--", "--json"});
    ASSERT_TRUE(dashed) << dashed.error();
    EXPECT_EQ(dashed.value().text, "--json");
    EXPECT_FALSE(dashed.value().json);
}

TEST(CommandLine, HelpOnEveryCommand) {
    // query -h has no TEXT yet must parse, so a help request wins over the check for missing
    // arguments. The first list names its type because bare braces give the compiler no element
    // type to deduce.
    for (std::vector<std::string_view> args : {std::vector<std::string_view>{"--help"},
                                               {"check", "--help"},
                                               {"query", "-h"},
                                               {"select", "x", "--help"}}) {
        auto cmd = parse(args);
        ASSERT_TRUE(cmd) << args.front();
        EXPECT_TRUE(cmd.value().help) << args.front();
        EXPECT_NE(help_text(cmd.value().verb).find("usage: tessaly-host"), std::string::npos);
    }
}

TEST(CommandLine, VersionBeforeOrAfterTheCommand) {
    for (std::vector<std::string_view> args : {std::vector<std::string_view>{"--version"},
                                               {"query", "--version"}}) {
        auto cmd = parse(args);
        ASSERT_TRUE(cmd) << cmd.error();
        EXPECT_TRUE(cmd.value().version);
    }
    // After `--` it is a text to search for.
    auto text = parse({"query", "--", "--version"});
    ASSERT_TRUE(text) << text.error();
    EXPECT_FALSE(text.value().version);
    EXPECT_EQ(text.value().text, "--version");
}

TEST(CommandLine, TheFullHelpDescribesEveryCommand) {
    const std::string help = help_text(std::nullopt);
    for (const char* usage : {"usage: tessaly-host check", "usage: tessaly-host query",
                              "usage: tessaly-host select", "--row N", "--json", "exit status"}) {
        EXPECT_NE(help.find(usage), std::string::npos) << usage;
    }
}

TEST(CommandLine, RefusesMalformedArguments) {
    struct Case {
        std::vector<std::string_view> args;
        const char* message_part;
    };
    // The -1 after --row is taken as its value, not as an option, so the complaint is about the
    // number. The row of nines is above 18446744073709551615, the largest 64-bit value, and must
    // be refused rather than wrapped.
    const Case cases[] = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"query"}, "TEXT is missing"},
        {{"query", "a", "b"}, "one TEXT expected, got 2"},
        {{"query", "--row", "1", "a"}, "unknown option '--row'"},
        {{"check", "text"}, "unexpected argument 'text'"},
        {{"check", "--json"}, "unknown option '--json'"},
        {{"select", "--row", "x1", "a"}, "--row needs a row number"},
        {{"query", "--after-init", "soon", "a"}, "--after-init needs a number of milliseconds"},
        {{"select", "--row", "-1", "a"}, "--row needs a row number"},
        {{"select", "--row", "99999999999999999999", "a"}, "--row needs a row number"},
        {{"select", "a", "--row"}, "--row needs a value"},
        {{"query", "--json=yes", "a"}, "--json takes no value"},
    };
    for (const Case& c : cases) {
        auto cmd = parse(c.args);
        // The first case is an empty list, where args.front() would be undefined, so shown_args
        // builds the message.
        ASSERT_FALSE(cmd) << shown_args(c.args);
        EXPECT_NE(cmd.error().find(c.message_part), std::string::npos)
            << shown_args(c.args) << ": " << cmd.error();
    }
}

TEST(JsonOutput, EscapesStringsAndReplacesBrokenUtf8) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"Kitty \xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xb1",
         "\"Kitty \xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xb1\""},
        {"\xff", "\"\\ufffd\""},
        {"a\xc3", "\"a\\ufffd\""},                                 // truncated sequence
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // overlong slash
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
        {"\x80x", "\"\\ufffdx\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_string(c.in), c.out) << "the text " << test::shown(c.in);
    }
}

TEST(JsonOutput, RowsWithAbsentFieldsAreNull) {
    // The id is the largest uint64_t, whose digits would change if it passed through a double or a
    // signed type.
    std::vector<Row> rows = {
        {"Hyprland", "kitty: ~", false, "kitty", uint64_t{18446744073709551615u}},
        {"t", std::nullopt, true, std::nullopt, std::nullopt},
    };
    // use_pango is third in Row but last in the JSON.
    EXPECT_EQ(rows_to_json(rows),
              "[{\"title\":\"Hyprland\",\"description\":\"kitty: ~\",\"icon\":\"kitty\","
              "\"id\":18446744073709551615,\"use_pango\":false},"
              "{\"title\":\"t\",\"description\":null,\"icon\":null,\"id\":null,"
              "\"use_pango\":true}]\n");
    EXPECT_EQ(rows_to_json({}), "[]\n");
    // The plain form gives id, icon and description between tabs, with - where JSON has null.
    EXPECT_EQ(format_rows(rows), "18446744073709551615\tkitty\tkitty: ~\n-\t-\t-\n");
}

}  // namespace
}  // namespace tessaly::host
