/*
 * Checks which window-list replies are read, which are refused, and what a refusal says. The small
 * builders at the top assemble reply texts from one complete window, and a table pairs each text
 * with a check on the records read, or with null where reading must fail. One parameterized test
 * runs that table through parse_window_list and drains the resulting list. Separate tests then
 * cover the place named in an error, the lifetime of records taken from a list, and generated
 * lists of several sizes. The last group sets the simulator's behaviour first and then calls
 * fetch_window_list, so that the request and the exchange are tested along with the parsing.
 */
#include <functional>
#include <map>

#include "compositor/windows/window_list.hpp"
#include "support/compositor.hpp"
#include "support/readable.hpp"

namespace tessaly::compositor {
namespace {

using Records = std::vector<WindowRecord>;

// The complete window every case starts from, its keys in the compositor's order.
const std::vector<std::pair<std::string, std::string>> BASE = {
    {"address", R"("0xabc")"},
    {"at", "[1, 2]"},
    {"size", "[3, 4]"},
    {"workspace", R"({"id": 1, "name": "one"})"},
    {"floating", "false"},
    {"fullscreen", "true"},
    {"fullscreenMode", "1"},
    {"monitor", "0"},
    {"initialClass", R"("ic")"},
    {"class", R"("firefox")"},
    {"initialTitle", R"("it")"},
    {"title", R"("Home")"},
    {"pid", "42"},
    {"xwayland", "false"},
    {"pinned", "true"},
    {"grouped", "[]"},
    {"mapped", "true"},
};

// Stands in a change map for "leave this key out". It is compared by its text, so it cannot double
// as a real value; unquoted as it is, it would not be valid JSON anyway.
constexpr const char* DROP = "<drop>";

// The base window with some values replaced (DROP removes the key) and raw
// members appended before the closing brace.
std::string win(std::map<std::string, std::string> change = {}, std::string extra = "") {
    std::string out = "{";
    // Tracks whether a member has been written yet, rather than the position in BASE, because the
    // first key may itself be dropped. Without "address" the text must begin {"at": [1, 2] and not
    // with a comma.
    bool first = true;
    for (const auto& [key, value] : BASE) {
        // The loop walks BASE, so a changed key that is not in BASE is silently left out. New or
        // repeated keys have to come in through `extra`.
        auto it = change.find(key);
        if (it != change.end() && it->second == DROP) {
            continue;
        }
        out += first ? "" : ", ";
        first = false;
        // Values go in as raw JSON text, so a string needs its own quotes: {"pid", "3"} but
        // {"title", "\"a\""}. This is also what lets a case put in broken text such as 042 or
        // truex.
        out += "\"" + key + "\": " + (it != change.end() ? it->second : value);
    }
    // The comma is written without looking at `first`, which holds as long as at least one base
    // key is kept. Because `extra` comes last, a key in it that is also in BASE becomes the second
    // of a repeated pair.
    if (!extra.empty()) {
        out += ", " + extra;
    }
    return out + "}";
}

// Joins window texts into a reply. The length test tells whether anything follows the opening
// bracket yet, so "a" and "b" give [a,b], and no windows give [].
std::string list(std::initializer_list<std::string> windows) {
    std::string out = "[";
    for (const auto& w : windows) {
        out += (out.size() > 1 ? "," : "") + w;
    }
    return out + "]";
}

// Arrays only, the innermost one empty: nested(2) is [[]]. A depth of 0 gives no text at all,
// which is not a JSON value.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// `depth` levels, objects and arrays taking turns, with `inside` at the bottom.
std::string nested_objects(std::size_t depth, const std::string& inside = "1") {
    // Even levels open an object with the key "k" and odd levels an array. A depth of 3 opens
    // {"k":[{"k": and closes }]}, so with the default inside the whole is {"k":[{"k":1}]}.
    std::string open;
    std::string close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += i % 2 ? "[" : "{\"k\":";
    }
    // Closes from the deepest level outwards, because the kind of bracket depends on the level.
    // The test comes before the decrement, so the unsigned counter visits depth - 1 down to 0 and
    // a depth of 0 skips the loop.
    for (std::size_t i = depth; i-- > 0;) {
        close += i % 2 ? "]" : "}";
    }
    return open + inside + close;
}

// Takes the list by value, so callers move theirs in and cannot go on reading from it. The loop
// stops at the first empty result from next(), and the records come back in the order they were
// handed out.
Records drain(WindowList list) {
    Records out;
    while (auto r = list.next()) {
        out.push_back(std::move(*r));
    }
    return out;
}

// One reply and the outcome it must have. The name also becomes part of the test's name, so it has
// to stay distinct from the others even after test_name has rewritten it.
struct Case {
    const char* name;
    std::string reply;
    // Null: the list must fail with JsonParse.
    std::function<void(const Records&)> check;
};

// A failing case names itself and shows the start of its reply.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ": " << test::shown(c.reply);
}

// For replies where surviving at all is the point. When a value that is skipped comes before
// another window, the count also shows that reading resumed in the right place.
auto count_is(std::size_t n) {
    return [n](const Records& r) { EXPECT_EQ(r.size(), n); };
}

// One window as an array, its values told apart by position alone: the 17 keys in the order of
// BASE, then swallowing as the 18th. The outer brackets belong to the window, so a reply needs
// another pair around it. The 19-value case cuts off the last bracket to add one more value.
const std::string ARRAY_FORM =
    R"(["0x1", [5, 6], [7, 8], [3, "three"], true, false, 0, 1, "ic", "c", "it", "t", -7,)"
    R"( true, false, ["0x2"], true, null])";

std::vector<Case> cases() {
    // A refused row should break one rule only, because the test sees that parsing failed but not
    // which rule stopped it. Several limits are held from both sides: pid 2147483647 is read in an
    // accepted row and 2147483648 is refused further down. A change to a range or a rule therefore
    // usually touches both halves of the table.
    return {
        // Accepted.
        {"empty list", "[]", count_is(0)},
        {"whitespace around", " \t\r\n[ ]\n\n ", count_is(0)},
        {"one window, every field", list({win()}),
         [](const Records& r) {
             // A fatal assertion leaves this lambda at once, so r[0] is not touched when the count
             // is wrong.
             ASSERT_EQ(r.size(), 1u);
             const WindowRecord& w = r[0];
             EXPECT_EQ(w.address, "0xabc");
             EXPECT_EQ(w.at, (std::array<std::int16_t, 2>{1, 2}));
             EXPECT_EQ(w.size, (std::array<std::int16_t, 2>{3, 4}));
             EXPECT_EQ(w.workspace, (WorkspaceRef{1, "one"}));
             EXPECT_FALSE(w.floating);
             EXPECT_TRUE(w.fullscreen);
             EXPECT_EQ(w.fullscreen_mode, 1);
             EXPECT_EQ(w.initial_class, "ic");
             EXPECT_EQ(w.class_, "firefox");
             EXPECT_EQ(w.initial_title, "it");
             EXPECT_EQ(w.title, "Home");
             EXPECT_EQ(w.pid, 42);
             EXPECT_TRUE(w.pinned);
             EXPECT_TRUE(w.grouped.empty());
             EXPECT_TRUE(w.mapped);
             // BASE has no swallowing key, so this also shows that the key may be missing, unlike
             // mapped or pid, whose absence is refused below.
             EXPECT_FALSE(w.swallowing.has_value());
         }},
        {"windows keep reply order",
         list({win({{"pid", "3"}}), win({{"pid", "1"}}), win({{"pid", "3"}})}),
         [](const Records& r) {
             // The pids are neither sorted nor distinct, so a reader that ordered the windows or
             // merged equal pids would fail here.
             ASSERT_EQ(r.size(), 3u);
             EXPECT_EQ(r[0].pid, 3);
             EXPECT_EQ(r[1].pid, 1);
             EXPECT_EQ(r[2].pid, 3);
         }},
        {"swallowing null", list({win({}, R"("swallowing": null)")}),
         [](const Records& r) { EXPECT_FALSE(r.at(0).swallowing.has_value()); }},
        {"swallowing address", list({win({}, R"("swallowing": "0x5")")}),
         [](const Records& r) { EXPECT_EQ(r.at(0).swallowing, "0x5"); }},
        {"keys in any order",
         R"([{"mapped": true, "grouped": ["0x1", "0x2"], "pinned": false,)"
         R"( "xwayland": true, "pid": 9, "title": "t", "initialTitle": "",)"
         R"( "class": "", "initialClass": "", "monitor": -1,)"
         R"( "fullscreenMode": 0, "fullscreen": false, "floating": true,)"
         R"( "workspace": {"name": "w", "id": -98}, "size": [0, 0],)"
         R"( "at": [0, 0], "address": ""}])",
         [](const Records& r) {
             // The reply lists the base keys backwards, and its workspace gives the name before
             // the id, so nothing may depend on the position of a key in an object.
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(r[0].grouped, (std::vector<std::string>{"0x1", "0x2"}));
             EXPECT_EQ(r[0].workspace, (WorkspaceRef{-98, "w"}));
             EXPECT_EQ(r[0].monitor, -1);
         }},
        {"escapes decoded in values and keys",
         list({win({{"title", R"("a\"b\\c\/\u00e9\ud83d\ude00\n\t")"}},
                   R"("sw\u0061llowing": "0x\u0031")")}),
         [](const Records& r) {
             EXPECT_EQ(r.at(0).title, "a\"b\\c/\xc3\xa9\xf0\x9f\x98\x80\n\t");
             EXPECT_EQ(r.at(0).swallowing, "0x1");
         }},
        {"escapes in one window, plain text in the next, escaped keys between",
         list({win({{"title", R"("a\"b")"}, {"class", R"("c\\d")"}}),
               win({{"title", R"("plain")"}}, R"("\u0078": "\\")"),
               win({{"initialTitle", R"("\u0069t")"}}, R"("t\u0061gs": [])"),
               win({{"title", R"("last")"}})}),
         [](const Records& r) {
             // The first window has two decoded strings, and later windows decode more, in values
             // and in unknown keys. Decoded text that shared a buffer without care would show up
             // here as one string overwritten by another.
             ASSERT_EQ(r.size(), 4u);
             EXPECT_EQ(r[0].title, "a\"b");
             EXPECT_EQ(r[0].class_, "c\\d");
             EXPECT_EQ(r[1].title, "plain");
             EXPECT_EQ(r[2].initial_title, "it");
             EXPECT_EQ(r[3].title, "last");
         }},
        {"values written with space around them",
         list({win(
             {{"at", "[ 1 ,2 ]"}, {"size", "[3,\n4]"}, {"pid", "8 "}, {"mapped", "false\n"}})}),
         [](const Records& r) {
             // The blanks stand inside arrays and directly after a number and a literal, where a
             // reader must see the value end without a comma or bracket touching it.
             EXPECT_EQ(r.at(0).at, (std::array<std::int16_t, 2>{1, 2}));
             EXPECT_EQ(r.at(0).size, (std::array<std::int16_t, 2>{3, 4}));
             EXPECT_EQ(r.at(0).pid, 8);
             EXPECT_FALSE(r.at(0).mapped);
         }},
        {"non-ASCII text kept", list({win({{"title", "\"日本語 — Ünïcode\""}})}),
         [](const Records& r) { EXPECT_EQ(r.at(0).title, "日本語 — Ünïcode"); }},
        {"unknown keys of every kind ignored, also repeated",
         list({win({}, R"("tags": [], "x": {"a": [1, -2.5e+3, 0.0, 1E-7, true, false, null,)"
                       R"( "\u00e9", {}, []], "": {"k": "v"}}, "x": 99999999999999999999999,)"
                       R"( "big": -1e400, "hidden": false)")}),
         count_is(1)},
        {"arrays of numbers and plain strings under unknown keys",
         list({win({},
                   R"("at2": [ -1 , 2.5e3,0, 1E-7 ], "one": [7], "s": "plain", "e": "\u00e9")")}),
         count_is(1)},
        {"1000 levels under an unknown key", list({win({}, "\"deep\": " + nested(1000))}),
         count_is(1)},
        {"1000000 levels of arrays under an unknown key",
         list({win({}, "\"deep\": " + nested(1000000))}), count_is(1)},
        {"1000000 levels of objects and arrays under an unknown key",
         list({win({}, "\"deep\": " + nested_objects(1000000))}), count_is(1)},
        {"deep values under a workspace's unknown key",
         list({win({{"workspace", "{\"id\": 1, \"x\": " + nested(100000) + ", \"name\": \"\"}"}}),
               win({}, "\"deep\": " + nested(100000))}),
         count_is(2)},
        {"extremes of every integer range",
         list({win({{"pid", "-2147483648"},
                    {"at", "[-32768, 32767]"},
                    {"fullscreenMode", "-128"},
                    {"monitor", "-9223372036854775808"}}),
               win({{"pid", "2147483647"},
                    {"size", "[32767, -32768]"},
                    {"fullscreenMode", "127"},
                    {"monitor", "9223372036854775807"}})}),
         [](const Records& r) {
             // Both ends of each signed range are read exactly: 32 bits for pid, 16 for at and
             // size, 8 for fullscreenMode and 64 for monitor. A reader that narrowed a number
             // before checking it could pass these rows but not the refused ones.
             ASSERT_EQ(r.size(), 2u);
             EXPECT_EQ(r[0].pid, INT32_MIN);
             EXPECT_EQ(r[0].at, (std::array<std::int16_t, 2>{-32768, 32767}));
             EXPECT_EQ(r[0].fullscreen_mode, -128);
             EXPECT_EQ(r[0].monitor, INT64_MIN);
             EXPECT_EQ(r[1].pid, INT32_MAX);
             EXPECT_EQ(r[1].fullscreen_mode, 127);
             EXPECT_EQ(r[1].monitor, INT64_MAX);
         }},
        {"negative pid", list({win({{"pid", "-5"}})}),
         [](const Records& r) { EXPECT_EQ(r.at(0).pid, -5); }},
        {"workspace with unknown keys",
         list({win({{"workspace", R"({"x": [1], "name": "n", "id": 2})"}})}),
         [](const Records& r) {
             EXPECT_EQ(r.at(0).workspace, (WorkspaceRef{2, "n"}));
         }},
        {"array form of 18 values, workspace as 2 values", "[" + ARRAY_FORM + "]",
         [](const Records& r) {
             // The workspace here is itself an array, [3, "three"], with the id first and the name
             // second.
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(r[0].address, "0x1");
             EXPECT_EQ(r[0].size, (std::array<std::int16_t, 2>{7, 8}));
             EXPECT_EQ(r[0].workspace, (WorkspaceRef{3, "three"}));
             EXPECT_EQ(r[0].class_, "c");
             EXPECT_EQ(r[0].pid, -7);
             EXPECT_EQ(r[0].grouped, (std::vector<std::string>{"0x2"}));
             // The 18th value is null: in this form the place must be filled even when nothing is
             // swallowed, since 17 values are refused.
             EXPECT_FALSE(r[0].swallowing.has_value());
         }},
        {"array form beside object form",
         "[" + win() +
             ",[\"0x1\", [5, 6], [7, 8], {\"id\": 3, \"name\": \"n\"}, true, false, 0, 1,"
             " \"ic\", \"c\", \"it\", \"t\", 8, true, false, [], true, \"0x9\"]]",
         [](const Records& r) {
             // The two forms may be mixed in one list. The second window also nests a workspace
             // object in an array window, so each level chooses its form for itself.
             ASSERT_EQ(r.size(), 2u);
             EXPECT_EQ(r[1].swallowing, "0x9");
         }},

        // Refused: the document.
        {"empty reply", "", nullptr},
        {"only whitespace", " \n ", nullptr},
        {"not an array", "{}", nullptr},
        {"text after the list", "[] x", nullptr},
        {"second list after the list", "[][]", nullptr},
        {"extra closing bracket", "[]]", nullptr},
        {"unclosed list", "[" + win(), nullptr},
        {"trailing comma in the list", "[" + win() + ",]", nullptr},
        {"missing comma between windows", "[" + win() + " " + win() + "]", nullptr},
        {"element that is not a window", "[1]", nullptr},
        {"null element", "[null]", nullptr},
        {"raw control character in a string", list({win({{"title", "\"a\tb\""}})}), nullptr},
        {"invalid UTF-8 in a string", list({win({{"title", "\"a\xff\""}})}), nullptr},

        // Refused: the keys.
        {"missing mapped", list({win({{"mapped", DROP}})}), nullptr},
        {"missing address", list({win({{"address", DROP}})}), nullptr},
        {"missing key in the second window only", list({win(), win({{"pid", DROP}})}), nullptr},
        {"repeated pid", list({win({}, R"("pid": 43)")}), nullptr},
        {"repeated pid spelled with an escape", list({win({}, R"("p\u0069d": 43)")}), nullptr},
        {"keys are case-sensitive", list({win({{"pid", DROP}}, R"("PID": 1)")}), nullptr},
        {"repeated swallowing", list({win({}, R"("swallowing": null, "swallowing": null)")}),
         nullptr},
        {"workspace without name", list({win({{"workspace", R"({"id": 1})"}})}), nullptr},
        {"workspace id twice", list({win({{"workspace", R"({"id": 1, "name": "", "id": 2})"}})}),
         nullptr},

        // Refused: the values.
        {"pid above 32 bits", list({win({{"pid", "2147483648"}})}), nullptr},
        {"pid below 32 bits", list({win({{"pid", "-2147483649"}})}), nullptr},
        {"pid with a fraction", list({win({{"pid", "42.0"}})}), nullptr},
        {"pid with an exponent", list({win({{"pid", "1e2"}})}), nullptr},
        {"pid as a string", list({win({{"pid", R"("42")"}})}), nullptr},
        {"pid null", list({win({{"pid", "null"}})}), nullptr},
        {"pid with a leading zero", list({win({{"pid", "042"}})}), nullptr},
        {"monitor beyond 64 bits", list({win({{"monitor", "9223372036854775808"}})}), nullptr},
        {"fullscreenMode above 8 bits", list({win({{"fullscreenMode", "128"}})}), nullptr},
        {"fullscreenMode below 8 bits", list({win({{"fullscreenMode", "-129"}})}), nullptr},
        {"at above 16 bits", list({win({{"at", "[32768, 0]"}})}), nullptr},
        {"at holding three integers", list({win({{"at", "[1, 2, 3]"}})}), nullptr},
        {"pid beyond 64 bits", list({win({{"pid", "123456789012345678901"}})}), nullptr},
        {"true followed by a letter", list({win({{"mapped", "truex"}})}), nullptr},
        {"size below 16 bits", list({win({{"size", "[0, -32769]"}})}), nullptr},
        {"at with one value", list({win({{"at", "[1]"}})}), nullptr},
        {"at with three values", list({win({{"at", "[1, 2, 3]"}})}), nullptr},
        {"at holding null", list({win({{"at", "[1, null]"}})}), nullptr},
        {"at as an object", list({win({{"at", R"({"x": 1, "y": 2})"}})}), nullptr},
        {"floating null", list({win({{"floating", "null"}})}), nullptr},
        {"floating as a number", list({win({{"floating", "0"}})}), nullptr},
        {"floating misspelt", list({win({{"floating", "fals"}})}), nullptr},
        {"address null", list({win({{"address", "null"}})}), nullptr},
        {"title as a number", list({win({{"title", "7"}})}), nullptr},
        {"grouped holding a number", list({win({{"grouped", "[1]"}})}), nullptr},
        {"grouped holding null", list({win({{"grouped", "[null]"}})}), nullptr},
        {"grouped null", list({win({{"grouped", "null"}})}), nullptr},
        {"swallowing as a number", list({win({}, R"("swallowing": 0)")}), nullptr},
        {"swallowing false", list({win({}, R"("swallowing": false)")}), nullptr},
        {"workspace id as a string", list({win({{"workspace", R"({"id": "1", "name": ""})"}})}),
         nullptr},
        {"bad escape in a title", list({win({{"title", R"("a\qb")"}})}), nullptr},
        {"half a surrogate pair escaped in a title", list({win({{"title", R"("a\ud800b")"}})}),
         nullptr},

        // Refused: well-formedness under keys nobody reads.
        {"tru under an unknown key", list({win({}, R"("x": tru)")}), nullptr},
        {"nul under an unknown key", list({win({}, R"("x": [nul])")}), nullptr},
        {"01 under an unknown key", list({win({}, R"("x": 01)")}), nullptr},
        {"1. under an unknown key", list({win({}, R"("x": {"a": 1.})")}), nullptr},
        {"-  under an unknown key", list({win({}, R"("x": -)")}), nullptr},
        {"+1 under an unknown key", list({win({}, R"("x": +1)")}), nullptr},
        {"bad escape under an unknown key", list({win({}, R"("x": ["\x"])")}), nullptr},
        {"bad escape in an unknown key", list({win({}, R"("\q": 1)")}), nullptr},
        {"bad escape in a key of an unknown object", list({win({}, R"("x": {"\q": 1})")}), nullptr},
        {"missing colon under an unknown key", list({win({}, R"("x": {"a" 1})")}), nullptr},
        {"missing comma under an unknown key", list({win({}, R"("x": [1 2])")}), nullptr},
        {"trailing comma under an unknown key", list({win({}, R"("x": [1,])")}), nullptr},
        {"01 in an array of numbers under an unknown key", list({win({}, R"("x": [1, 01])")}),
         nullptr},
        {"a bare minus in an array of numbers under an unknown key",
         list({win({}, R"("x": [1, -])")}), nullptr},
        {"leading comma under an unknown key", list({win({}, R"("x": [, 1])")}), nullptr},
        {"bad escape in a plain-looking string under an unknown key",
         list({win({}, R"("x": "a\u12")")}), nullptr},
        {"trailing comma in an unknown object", list({win({}, R"("x": {"a": 1,})")}), nullptr},
        {"bad literal under a workspace's unknown key",
         list({win({{"workspace", R"({"id": 1, "name": "", "x": tru})"}})}), nullptr},
        {"100000 unclosed levels", list({win({}, "\"deep\": " + std::string(100000, '['))}),
         nullptr},
        {"bad literal 1000000 levels down",
         list({win({},
                   "\"deep\": " + std::string(1000000, '[') + "tru" + std::string(1000000, ']'))}),
         nullptr},
        {"missing comma 100000 levels down in objects",
         list({win({}, "\"deep\": " + nested_objects(100000, "[1 2]"))}), nullptr},

        // Refused: the array forms.
        {"array form with 17 values",
         "[[\"0x1\", [5, 6], [7, 8], [3, \"n\"], true, false, 0, 1,"
         " \"ic\", \"c\", \"it\", \"t\", 8, true, false, [], true]]",
         nullptr},
        {"array form with 19 values", "[" + ARRAY_FORM.substr(0, ARRAY_FORM.size() - 1) + ", 1]]",
         nullptr},
        {"workspace array with 1 value", list({win({{"workspace", "[1]"}})}), nullptr},
        {"workspace array with 3 values", list({win({{"workspace", R"([1, "n", 2])"}})}), nullptr},
    };
}

class WindowListStrictness : public ::testing::TestWithParam<Case> {};

// Runs once for each row of the table. A null `check` converts to false and so selects the branch
// for refusals.
TEST_P(WindowListStrictness, ReplyGivesItsOutcome) {
    const Case& c = GetParam();
    auto parsed = parse_window_list(c.reply);
    if (c.check) {
        ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
        // Reached only when parsing succeeded, since the assertion above returns otherwise. The
        // list is moved because drain takes it over.
        c.check(drain(std::move(parsed.value())));
    } else {
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().kind, CompositorErrorKind::JsonParse);
        // Even the refusals with nothing to point at, such as the empty reply, must name a line.
        EXPECT_NE(parsed.error().detail.find(" at line "), std::string::npos)
            << parsed.error().detail;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, WindowListStrictness, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and rejects duplicates, while the case names contain spaces
                             // and punctuation, so they are rewritten first.
                             return test::test_name(info.param.name);
                         });

TEST(WindowListErrors, DetailNamesTheRuleAndWhereReadingStopped) {
    struct Where {
        std::string reply;
        std::string words;
        std::size_t line;
        std::size_t column;
    };
    const std::vector<Where> table = {
        {"[{\n    \"address\": \"a\",\n    \"pid\": 1.5}]", "\"pid\"", 3, 12},
        {"[{\n    \"address\": \"a\",\n    \"pid\": 1,\n", "ends inside", 4, 1},
        {"[\n" + win({{"mapped", DROP}}) + "\n]", "missing key \"mapped\"", 2, 1},
        {"[\n  " + win({}, R"("pid": 1)") + "]", "repeated key \"pid\"", 2, 0},
        {"[]\n  x", "trailing", 2, 3},
    };
    for (const auto& w : table) {
        auto parsed = parse_window_list(w.reply);
        ASSERT_FALSE(parsed.ok()) << w.reply;
        const CompositorError& e = parsed.error();
        EXPECT_NE(e.detail.find(w.words), std::string::npos) << e.detail;
        EXPECT_EQ(e.line, w.line) << e.detail;
        // A column of 0 in the table means "not checked", which is free for this use because a
        // real column is at least 1.
        if (w.column) {
            EXPECT_EQ(e.column, w.column) << e.detail;
        }
        // The place is given twice, as fields and in the words, and the two must agree.
        EXPECT_NE(
            e.detail.find("line " + std::to_string(e.line) + " column " + std::to_string(e.column)),
            std::string::npos)
            << e.detail;
        EXPECT_EQ(e.debug(), "JsonParse(" + e.detail + ")");
    }
}

TEST(WindowListNext, RecordsOutliveTheListAndTheEndIsFinal) {
    auto parsed = parse_window_list(
        list({win({{"title", "\"a title longer than any small buffer\""}}), win({{"pid", "7"}})}));
    ASSERT_TRUE(parsed.ok());
    // Declared outside the inner block so that it is still there after the list has been
    // destroyed.
    std::optional<WindowRecord> first;
    {
        // The list lives only until the closing brace. The title is long enough to need storage of
        // its own, so a record that merely pointed into the list would be left dangling.
        WindowList windows = std::move(parsed.value());
        EXPECT_EQ(windows.size(), 2u);
        first = windows.next();
        EXPECT_EQ(windows.next()->pid, 7);
        // Asked twice, because an exhausted list must go on returning nothing rather than start
        // again or fail.
        EXPECT_FALSE(windows.next().has_value());
        EXPECT_FALSE(windows.next().has_value());
    }
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->title, "a title longer than any small buffer");
}

// Both simulator functions get the same two arguments, which is what makes their results
// comparable. The vectors are compared whole, so order and count matter as well as the values, and
// n = 0 covers the list with no windows.
TEST(WindowListGenerated, SimulatorListsReadWholeWithTheirPids) {
    for (std::size_t n : {0u, 1u, 30u, 1000u}) {
        auto parsed = parse_window_list(sim::generate_clients_json(n, n + 3));
        ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
        std::vector<std::int32_t> pids;
        for (const auto& w : drain(std::move(parsed.value()))) {
            pids.push_back(w.pid);
        }
        EXPECT_EQ(pids, sim::generated_pids(n, n + 3));
    }
}

using FetchWindowList = testing::SimulatorTest;

// The keys alone of 200 windows take far more than 3000 bytes, so the reply is much longer than
// the chunk size set here. The behaviour is put in place before the fetch, and the last check
// demands exactly one request with exactly this text.
TEST_F(FetchWindowList, SendsTheClientsRequestAndReadsTheReply) {
    sim::Behaviour b;
    b.clients_json = sim::generate_clients_json(200, 5);
    b.chunk_bytes = 3000;
    behave(b);
    auto windows = fetch_window_list();
    ASSERT_TRUE(windows.ok()) << windows.error().debug();
    EXPECT_EQ(windows.value().size(), 200u);
    EXPECT_EQ(sim_->requests(), std::vector<std::string>{"j/clients"});
}

// Follows the deep value through the whole fetch and not just the parser. A reader that called
// itself once per level would risk running out of stack, and the plain window behind the deep one
// is counted only if the end of the value was found.
TEST_F(FetchWindowList, AValueNestedAMillionLevelsDeepIsReadPast) {
    sim::Behaviour b;
    b.clients_json = list({win({}, "\"deep\": " + nested_objects(1000000)), win({{"pid", "7"}})});
    behave(b);
    auto windows = fetch_window_list();
    ASSERT_TRUE(windows.ok()) << windows.error().debug();
    EXPECT_EQ(windows.value().size(), 2u);
}

// A reply that fills its receive blocks exactly has no short last block to hint at its end, so the
// case is tried with one block and with several.
TEST_F(FetchWindowList, ReplyOfWholeReceiveBlocksIsReadAndParsed) {
    for (std::size_t blocks : {1u, 3u}) {
        sim::Behaviour b;
        b.clients_json = *sim::pad_to_blocks(list({win()}), blocks);
        behave(b);
        auto windows = fetch_window_list();
        ASSERT_TRUE(windows.ok()) << windows.error().debug();
        EXPECT_EQ(windows.value().size(), 1u);
    }
}

TEST_F(FetchWindowList, ExchangeFailuresAndBadListsReachTheCaller) {
    // The first row differs from the table above: parse_window_list reports a bad byte inside a
    // string as JsonParse, while a fetch reports InvalidUtf8. A connection closed without a reply
    // ends like an empty reply, as a JsonParse failure.
    const std::vector<std::pair<sim::Behaviour, CompositorErrorKind>> table = {
        {raw("[\xff]"), CompositorErrorKind::InvalidUtf8},
        {raw("[] trailing"), CompositorErrorKind::JsonParse},
        {raw(""), CompositorErrorKind::JsonParse},
        {with_fault(sim::Fault::CloseWithoutReply), CompositorErrorKind::JsonParse},
    };
    for (const auto& [behaviour, kind] : table) {
        behave(behaviour);
        // Created before the fetch and once per row, so whatever the fetch writes to standard
        // error is captured for that row alone.
        testing::StderrCapture quiet;
        auto windows = fetch_window_list();
        ASSERT_FALSE(windows.ok());
        EXPECT_EQ(windows.error().kind, kind) << windows.error().debug();
    }
}

}  // namespace
}  // namespace tessaly::compositor
