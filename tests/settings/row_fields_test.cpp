// The optional row fields of the settings record, as one table of files and
// what each gives: the row settings, the fields refused (kept at their
// default), or a file refused whole.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/config_reader.hpp"
#include "settings_printers.hpp"

namespace tessaly::settings {

namespace {

// One line of the table, filled by position, so a case can stop early and leave `refused` and
// `prefix` at their defaults. A member added anywhere but at the end shifts the values of the
// existing cases. When `rows` is nothing, the test compares neither `refused` nor `prefix`.
struct RowCase {
    // Becomes the last part of the test's name, so it must be unique over all groups and hold only
    // letters, digits and underscores, as GoogleTest demands.
    std::string name;
    std::string text;
    // Nothing: the whole file is refused, and init gives the default Config.
    std::optional<RowSettings> rows;
    // Names of the refused fields in the order the reader reports them; the comparison counts
    // order and repeats. Empty means that no field may be refused.
    std::vector<std::string> refused = {};
    // Matches the prefix that record() writes; a case with another prefix in its text must state
    // it here.
    std::string prefix = "p";
};

// GoogleTest calls this to show the parameter of a failed case, so the message carries the text
// that was parsed.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name << ": " << c.text;
}

// A record with the prefix "p" and then `fields`.
std::string record(const std::string& fields) {
    // `fields` goes in unchecked, which lets refused_files() pass broken text through here: "order
    // Recent" gives Config(prefix: "p", order Recent).
    return "Config(prefix: \"p\", " + fields + ")";
}

// Starts from the defaults and applies one change, so a case states only what differs from them.
// The parameter is a plain function pointer: a lambda passed here cannot capture anything.
RowSettings with(void (*change)(RowSettings&)) {
    RowSettings rows;
    change(rows);
    return rows;
}

// Expected both when a field is left out and when its default word is written.
const RowSettings DEFAULTS{};

// Takes the words of each field one at a time. For a default word such as Compositor the row
// settings would be the same had the value been refused; only the empty `refused` list shows that
// the reader took it.
std::vector<RowCase> each_field_alone() {
    return {
        {"NoRowFields", R"(Config(prefix: "p"))", DEFAULTS},
        {"OrderCompositor", record("order: Compositor"), DEFAULTS},
        {"OrderRecent", record("order: Recent"),
         with([](RowSettings& r) { r.order = Order::Recent; })},
        {"BestMatchFirstTrue", record("best_match_first: true"),
         with([](RowSettings& r) { r.best_match_first = true; })},
        {"BestMatchFirstFalse", record("best_match_first: false"), DEFAULTS},
        {"FocusedWindowListed", record("focused_window: Listed"), DEFAULTS},
        {"FocusedWindowLast", record("focused_window: Last"),
         with([](RowSettings& r) { r.focused_window = FocusedWindow::Last; })},
        {"FocusedWindowHidden", record("focused_window: Hidden"),
         with([](RowSettings& r) { r.focused_window = FocusedWindow::Hidden; })},
        {"SpecialWorkspacesListed", record("special_workspaces: Listed"), DEFAULTS},
        {"SpecialWorkspacesHidden", record("special_workspaces: Hidden"),
         with([](RowSettings& r) { r.special_workspaces = SpecialWorkspaces::Hidden; })},
        {"ShowWorkspaceTrue", record("show_workspace: true"),
         with([](RowSettings& r) { r.show_workspace = true; })},
        {"ShowWorkspaceFalse", record("show_workspace: false"), DEFAULTS},
        {"WordsAnyOrderTrue", record("words_any_order: true"),
         with([](RowSettings& r) { r.words_any_order = true; })},
        {"WordsAnyOrderFalse", record("words_any_order: false"), DEFAULTS},
        {"WindowsAll", record("windows: All"), DEFAULTS},
        {"WindowsWorkspace", record("windows: Workspace"),
         with([](RowSettings& r) { r.windows = Windows::Workspace; })},
        {"WindowsMonitor", record("windows: Monitor"),
         with([](RowSettings& r) { r.windows = Windows::Monitor; })},
        {"WindowsClass", record("windows: Class"),
         with([](RowSettings& r) { r.windows = Windows::Class; })},
        {"HighlightTrue", record("highlight: true"),
         with([](RowSettings& r) { r.highlight = true; })},
        {"HighlightFalse", record("highlight: false"), DEFAULTS},
        {"IconsClass", record("icons: Class"), DEFAULTS},
        // The reader takes the word; the entries are read by init.
        {"IconsDesktop", record("icons: Desktop"),
         with([](RowSettings& r) { r.icons = Icons::Desktop; })},
    };
}

// Filled by position, so the values must follow the member order of RowSettings. Each setting
// differs from its default, so a field the reader drops shows up. The null pointer stays even with
// Icons::Desktop, because parse_config reads no desktop entries.
const RowSettings EVERY_ONE_SET = {
    Order::Recent,  true,   FocusedWindow::Last, SpecialWorkspaces::Hidden,
    true,           true,   Windows::Class,      true,
    Icons::Desktop, nullptr};

// Here the layout varies rather than the values. The first two cases expect the same settings from
// different field orders, with and without the Config name. All leave `refused` empty, so an
// ignored field must not be reported as a refused one.
std::vector<RowCase> together() {
    return {
        // The example the README gives, comments and all.
        {"EveryFieldWithComments",
         "Config(\n    prefix: \"p\",\n    order: Recent,            // Compositor | Recent\n"
         "    best_match_first: true,\n    focused_window: Last,\n"
         "    special_workspaces: Hidden, /* Listed | Hidden */\n    show_workspace: true,\n"
         "    words_any_order: true,\n    windows: Class,           // All | Workspace | Monitor | "
         "Class\n"
         "    highlight: true,\n    icons: Desktop,\n)\n",
         EVERY_ONE_SET},
        {"BeforeThePrefixAndUnnamed",
         "(words_any_order: true, order: Recent, prefix: \"p\", best_match_first: true, "
         "icons: Desktop, focused_window: Last, show_workspace: true, highlight: true, "
         "special_workspaces: Hidden, windows: Class)",
         EVERY_ONE_SET},
        {"CommentsAroundTheWord", record("order: /* a */ Recent /* b */ , show_workspace:\ntrue"),
         with([](RowSettings& r) {
             r.order = Order::Recent;
             r.show_workspace = true;
         })},
        {"LastFieldWithoutComma", "(prefix: \"p\", focused_window: Hidden)",
         with([](RowSettings& r) { r.focused_window = FocusedWindow::Hidden; })},
        {"BesideIgnoredFields", record("size: [1, 2], order: Recent, colour: Rgb(1, 2, 3)"),
         with([](RowSettings& r) { r.order = Order::Recent; })},
        {"WithAttributes", "#![enable(implicit_some)]\n" + record("order: Recent"),
         with([](RowSettings& r) { r.order = Order::Recent; })},
        // Field names are exact: another spelling is an ignored field.
        {"FieldNameInOtherCaseIsIgnored", record("Order: Recent, BEST_MATCH_FIRST: true"),
         DEFAULTS},
    };
}

// A value that is well formed but none of the field's words: that field keeps
// its default, every other field is applied.
std::vector<RowCase> refused_values() {
    std::vector<RowCase> cases;
    // Several of these hold the right word in the wrong shape: quoted, wrapped in Some, in a list
    // or with a body. Only the bare word in its exact case counts.
    const std::vector<std::pair<std::string, std::string>> bad_orders = {
        {"UnknownVariant", "Newest"},
        {"LowerCase", "recent"},
        {"AsString", "\"Recent\""},
        {"AsRawString", "r\"Recent\""},
        {"Number", "1"},
        {"Boolean", "true"},
        {"InSome", "Some(Recent)"},
        {"WithTupleBody", "Recent()"},
        {"WithFieldBody", "Recent(by: 1)"},
        {"List", "[Recent]"},
        {"None", "None"},
    };
    // The pair LowerCase and recent becomes the case OrderLowerCase, with the text Config(prefix:
    // "p", order: recent, show_workspace: true). The good field after the bad one has a
    // non-default value, so a reader that stopped at the refusal or reset the record would fail.
    for (const auto& [name, value] : bad_orders) {
        cases.push_back({"Order" + name,
                         record("order: " + value + ", show_workspace: true"),
                         with([](RowSettings& r) { r.show_workspace = true; }),
                         {"order"}});
    }
    // Shared by the boolean fields below. Neither the number 1 nor a quoted "true" is converted to
    // a boolean.
    const std::vector<std::pair<std::string, std::string>> bad_booleans = {
        {"Capitalised", "True"}, {"Number", "1"},          {"String", "\"true\""},
        {"Variant", "Recent"},   {"InSome", "Some(true)"},
    };
    // Four fields times five values make twenty cases. A new boolean field needs its name in this
    // list to get them.
    for (const char* field :
         {"best_match_first", "show_workspace", "words_any_order", "highlight"}) {
        for (const auto& [name, value] : bad_booleans) {
            // `field` is a char pointer and must become a string before ": " can be added to it.
            // The first case is named best_match_firstCapitalised.
            cases.push_back({std::string(field) + name,
                             record(std::string(field) + ": " + value + ", order: Recent"),
                             with([](RowSettings& r) { r.order = Order::Recent; }),
                             {field}});
        }
    }
    cases.push_back({"FocusedWindowUnknown",
                     record("focused_window: First, order: Recent"),
                     with([](RowSettings& r) { r.order = Order::Recent; }),
                     {"focused_window"}});
    // A good value for a boolean field is still refused here, since each field has its own words.
    cases.push_back({"FocusedWindowBoolean",
                     record("focused_window: false, order: Recent"),
                     with([](RowSettings& r) { r.order = Order::Recent; }),
                     {"focused_window"}});
    // The list is a temporary, but the loop holds it by reference until it ends. Listed is a word
    // of focused_window and special_workspaces, not of this field.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"Lower", "workspace"},
                                                          {"Plural", "Workspaces"},
                                                          {"Number", "2"},
                                                          {"Other", "Listed"}}) {
        cases.push_back({"Windows" + name,
                         record("windows: " + value + ", order: Recent"),
                         with([](RowSettings& r) { r.order = Order::Recent; }),
                         {"windows"}});
    }
    cases.push_back({"IconsLower",
                     record("icons: desktop, order: Recent"),
                     with([](RowSettings& r) { r.order = Order::Recent; }),
                     {"icons"}});
    cases.push_back({"IconsPath",
                     record("icons: \"/usr/share/applications\", order: Recent"),
                     with([](RowSettings& r) { r.order = Order::Recent; }),
                     {"icons"}});
    // A word another field takes is not this field's.
    cases.push_back({"SpecialWorkspacesLast",
                     record("special_workspaces: Last, order: Recent"),
                     with([](RowSettings& r) { r.order = Order::Recent; }),
                     {"special_workspaces"}});
    // A number is not taken as the position of a word, so 0 does not quietly mean the first one.
    cases.push_back({"SpecialWorkspacesNumber",
                     record("special_workspaces: 0, order: Recent"),
                     with([](RowSettings& r) { r.order = Order::Recent; }),
                     {"special_workspaces"}});
    // The names are expected as the file orders them: words_any_order comes first although
    // RowSettings holds focused_window earlier.
    cases.push_back({"TwoRefusedInFileOrder",
                     record("words_any_order: yes, order: Recent, focused_window: Away"),
                     with([](RowSettings& r) { r.order = Order::Recent; }),
                     {"words_any_order", "focused_window"}});
    // Even with all nine fields refused the file itself is accepted, so its prefix still counts. A
    // 0 is not read as false.
    cases.push_back({"EveryFieldRefused",
                     record("order: 0, best_match_first: 0, focused_window: 0, "
                            "special_workspaces: 0, show_workspace: 0, words_any_order: 0, "
                            "windows: 0, highlight: 0, icons: 0"),
                     DEFAULTS,
                     {"order", "best_match_first", "focused_window", "special_workspaces",
                      "show_workspace", "words_any_order", "windows", "highlight", "icons"}});
    // The prefix is read from the same file as a refused row field.
    cases.push_back(
        {"PrefixStillRead", "(order: Latest, prefix: \"win\")", DEFAULTS, {"order"}, "win"});
    return cases;
}

// Whatever the reader refuses for `prefix` it refuses for the row fields:
// the file is malformed and every field, row fields too, takes its default.
std::vector<RowCase> refused_files() {
    // A repeated field breaks the file even when both values are good and equal. The last case is
    // well formed but has no prefix, which is required while the row fields are optional.
    return {
        {"RepeatedField", record("order: Recent, order: Recent"), std::nullopt},
        {"RepeatedFieldSecondBad", record("order: Recent, order: Newest"), std::nullopt},
        {"MissingValue", record("order: , show_workspace: true"), std::nullopt},
        {"MalformedValue", record("order: [Recent"), std::nullopt},
        {"TwoWords", record("order: Recent Compositor"), std::nullopt},
        {"MissingColon", record("order Recent"), std::nullopt},
        {"MissingComma", record("order: Recent show_workspace: true"), std::nullopt},
        {"UnclosedCommentAfterWord", record("order: Recent /* open"), std::nullopt},
        // A refused value does not make a broken file acceptable.
        {"RefusedValueInBrokenFile", "(prefix: \"p\", order: Newest) trailing", std::nullopt},
        {"RowFieldsWithoutPrefix", "(order: Recent)", std::nullopt},
    };
}

// Joins the groups into the one list the suite runs. A new group must be named in the loop below,
// or its cases never run.
std::vector<RowCase> all_cases() {
    std::vector<RowCase> all;
    for (auto part : {each_field_alone(), together(), refused_values(), refused_files()}) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Holds no state; it only hands each test its RowCase.
class RowFieldsTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowFieldsTest, GivesRowSettingsAndNamesTheRefusedFields) {
    const RowCase& c = GetParam();
    auto result = parse_config(c.text);
    // A refused file has no value to look at, so the case ends here.
    if (!c.rows) {
        EXPECT_FALSE(result.ok());
        return;
    }
    // Must be an ASSERT: it leaves the test before value() is asked of a failed result.
    ASSERT_TRUE(result.ok()) << "refused with error " << static_cast<int>(result.error());
    const ReadConfig& read = result.value();
    EXPECT_EQ(read.config.rows, *c.rows);
    EXPECT_EQ(read.config.prefix, c.prefix);
    std::vector<std::string> refused;
    // The reader gives pointers to field descriptions; only their names are gathered, in the order
    // given, to compare with the strings of the case.
    for (const RowField* field : read.refused) {
        refused.emplace_back(field->name);
    }
    EXPECT_EQ(refused, c.refused);
}

// ValuesIn copies the cases, so the temporary vector may go away afterwards.
INSTANTIATE_TEST_SUITE_P(Files, RowFieldsTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             // Replaces the default running number, so a failure ends in a name
                             // such as OrderRecent.
                             return info.param.name;
                         });

}  // namespace
}  // namespace tessaly::settings
