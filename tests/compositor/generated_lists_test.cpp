// The simulator's generated window lists: each release's keys in its order,
// the compositor's own layout, and processes that own several windows.

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "compositor/windows/window_list.hpp"

namespace tessaly::sim {
namespace {

using Keys = std::vector<std::string>;

// The order counts as well as the names, because the keys are compared as a sequence.
const Keys CLASSIC_KEYS = {
    "address",        "mapped",  "hidden",   "at",         "size",           "workspace",
    "floating",       "pseudo",  "monitor",  "class",      "title",          "initialClass",
    "initialTitle",   "pid",     "xwayland", "pinned",     "fullscreen",     "fullscreenMode",
    "fakeFullscreen", "grouped", "tags",     "swallowing", "focusHistoryID", "inhibitingIdle"};

// Against the classic keys this drops pseudo, fullscreenMode and fakeFullscreen and adds eleven
// others, so 24 - 3 + 11 gives 32 keys. A key added to the generator has to be added here at the
// same position.
const Keys CURRENT_KEYS = {"address",
                           "mapped",
                           "hidden",
                           "visible",
                           "acceptsInput",
                           "at",
                           "size",
                           "workspace",
                           "floating",
                           "monitor",
                           "class",
                           "title",
                           "initialClass",
                           "initialTitle",
                           "pid",
                           "xwayland",
                           "pinned",
                           "pinFullscreened",
                           "fullscreen",
                           "fullscreenClient",
                           "fullscreenHandler",
                           "allowedOverFullscreen",
                           "grouped",
                           "tags",
                           "swallowing",
                           "focusHistoryID",
                           "inhibitingIdle",
                           "xdgTag",
                           "xdgDescription",
                           "contentType",
                           "tearingHint",
                           "stableId"};

// Ties a schema to the keys expected of it. The name serves as the label in failure messages,
// since one test body runs over both releases.
struct Release {
    const char* name;
    Schema schema;
    const Keys* keys;
};

const Release RELEASES[] = {{"Classic", Schema::Classic, &CLASSIC_KEYS},
                            {"Current", Schema::Current, &CURRENT_KEYS}};

// The returned array refers to memory owned by the parser, so the caller supplies the parser, must
// keep it alive while it walks the windows, and must not parse again with it meanwhile. EXPECT is
// used because ASSERT cannot return from a function that yields a value.
simdjson::dom::array windows_of(simdjson::dom::parser& parser, const std::string& json) {
    simdjson::dom::array windows;
    EXPECT_EQ(parser.parse(json).get(windows), simdjson::SUCCESS);
    return windows;
}

// Accepts lowercase digits only, unlike is_hex_address. For "0xab" the search from index 2 finds
// no foreign character and the text passes; "0xAB" stops at the A, and a bare "0x" fails on its
// size.
bool is_address(std::string_view text) {
    return text.size() > 2 && text.substr(0, 2) == "0x" &&
           text.find_first_not_of("0123456789abcdef", 2) == std::string_view::npos;
}

TEST(GeneratedLists, EveryWindowHasItsReleasesKeysInOrder) {
    for (const Release& r : RELEASES) {
        const std::string json = generate_clients_json(200, 13, r.schema);
        simdjson::dom::parser parser;
        for (simdjson::dom::object w : windows_of(parser, json)) {
            Keys keys;
            // simdjson walks an object's fields in the order of the text, so the collected keys
            // show the order in which they were written.
            for (auto field : w) {
                keys.emplace_back(field.key);
            }
            ASSERT_EQ(keys, *r.keys) << r.name;
            Keys workspace;
            for (auto field : w["workspace"].get_object()) {
                workspace.emplace_back(field.key);
            }
            if (r.schema == Schema::Current) {
                // As Hyprland 0.57 writes them: "id" only for a numbered workspace.
                const std::string_view name = w["workspace"]["name"];
                // An empty name means no workspace, and the prefix marks a special one; anything
                // else counts as numbered. A named workspace such as "mail" would count as
                // numbered too, so this test suits only lists without one.
                const bool numbered = !name.empty() && name.rfind("special:", 0) != 0;
                ASSERT_EQ(workspace, numbered ? (Keys{"address", "id", "type", "name"})
                                              : (Keys{"address", "type", "name"}))
                    << r.name;
            } else {
                ASSERT_EQ(workspace, (Keys{"id", "name"})) << r.name;
            }
        }
    }
}

TEST(GeneratedLists, LayoutIsTheCompositorsOwn) {
    for (const Release& r : RELEASES) {
        const std::string json = generate_clients_json(300, 17, r.schema);
        // rfind with position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(json.rfind("[{\n    \"address\": \"0x", 0), 0u) << r.name;
        EXPECT_EQ(json.substr(json.size() - 3), "\n}]") << r.name;
        // Between windows "},{", members indented by four spaces, the
        // workspace's by eight.
        std::istringstream lines(json);
        std::string line;
        while (std::getline(lines, line)) {
            // The indented "    }," closes the workspace object. It always carries a comma,
            // because further keys follow the workspace in both releases.
            const bool boundary = line == "[{" || line == "},{" || line == "}]" || line == "    },";
            // A line indented by eight spaces cannot pass the first test, which wants the quote
            // right after four. Any other depth fails both tests.
            const bool member = line.rfind("    \"", 0) == 0 || line.rfind("        \"", 0) == 0;
            ASSERT_TRUE(boundary || member) << r.name << ": " << line;
        }
        // The three searches ask for an empty group, a group with an address, and the separator
        // between two addresses, so a list that lacks one of these forms fails even if its layout
        // is right.
        EXPECT_NE(json.find("\"grouped\": []"), std::string::npos) << r.name;
        EXPECT_NE(json.find("\"grouped\": [\"0x"), std::string::npos) << r.name;
        EXPECT_NE(json.find("\", \"0x"), std::string::npos) << r.name;
        // A title with a tab, written as the compositor escapes it.
        EXPECT_NE(json.find("Easy Effects\\u0009presets"), std::string::npos) << r.name;

        simdjson::dom::parser parser;
        for (simdjson::dom::object w : windows_of(parser, json)) {
            std::string_view swallowing;
            // Reading into a string view succeeds only for a JSON string, so an address written as
            // a number would fail here.
            ASSERT_EQ(w["swallowing"].get(swallowing), simdjson::SUCCESS) << r.name;
            EXPECT_TRUE(is_address(swallowing)) << r.name << ": " << swallowing;
            for (auto grouped : w["grouped"].get_array()) {
                std::string_view address;
                ASSERT_EQ(grouped.get(address), simdjson::SUCCESS) << r.name;
                EXPECT_TRUE(is_address(address)) << r.name << ": " << address;
            }
        }
    }
}

TEST(GeneratedLists, CurrentReleasesWriteIntegersAndTheirNewFields) {
    const std::string json = generate_clients_json(300, 19, Schema::Current);
    simdjson::dom::parser parser;
    std::set<std::int64_t> modes;
    for (simdjson::dom::object w : windows_of(parser, json)) {
        // Starts outside the accepted range of 0 to 3, so a value that was never filled in could
        // not pass for a real one.
        std::int64_t fullscreen = -1;
        std::int64_t client = -1;
        std::string_view stable_id;
        // Reading an int64 fails on true and false, which is how this tells an integer field from
        // a boolean one.
        ASSERT_EQ(w["fullscreen"].get(fullscreen), simdjson::SUCCESS);
        ASSERT_EQ(w["fullscreenClient"].get(client), simdjson::SUCCESS);
        EXPECT_GE(fullscreen, 0);
        EXPECT_LE(fullscreen, 3);
        modes.insert(fullscreen);
        ASSERT_EQ(w["stableId"].get(stable_id), simdjson::SUCCESS);
        EXPECT_FALSE(stable_id.empty());
        // The stable id is bare lowercase hex without "0x", so is_address would not fit here.
        EXPECT_EQ(stable_id.find_first_not_of("0123456789abcdef"), std::string_view::npos)
            << stable_id;
        EXPECT_TRUE(w["tearingHint"].is_bool());
        EXPECT_TRUE(w["fullscreenHandler"].is_string());
    }
    // The loop allows 0 to 3, while this demands that the generated list really holds both 0 and 1
    // and nothing else.
    EXPECT_EQ(modes, (std::set<std::int64_t>{0, 1}));
}

// A window with neither class nor title, the only kind that sits on no
// workspace in the current lists.
TEST(GeneratedLists, CurrentReleasesPutNamelessWindowsOnNoWorkspaceWithPidMinusOne) {
    for (const Release& r : RELEASES) {
        const std::string json = generate_clients_json(300, 23, r.schema);
        // Entry i belongs to window i of the list, which holds only while both calls get the same
        // count, seed and schema.
        const std::vector<std::int32_t> pids = generated_pids(300, 23, r.schema);
        simdjson::dom::parser parser;
        std::size_t i = 0;
        std::size_t nameless = 0;
        for (simdjson::dom::object w : windows_of(parser, json)) {
            const bool named =
                !std::string_view(w["class"]).empty() || !std::string_view(w["title"]).empty();
            // Nameless windows exist in both releases, but only the current one takes them off
            // their workspace. In classic lists this is false for every window, so the checks
            // below also demand a workspace name and a pid other than -1 there.
            const bool on_none = r.schema == Schema::Current && !named;
            nameless += !named;
            if (r.schema == Schema::Classic) {
                EXPECT_NE(std::int64_t(w["workspace"]["id"]), -1) << r.name << " " << i;
            } else if (on_none) {
                // The key is missing altogether, so looking it up gives an error and not a value
                // such as -1.
                EXPECT_TRUE(w["workspace"]["id"].error()) << "no workspace has no id " << i;
            }
            EXPECT_EQ(std::string_view(w["workspace"]["name"]).empty(), on_none) << r.name;
            EXPECT_EQ(std::int64_t(w["pid"]), pids[i]) << r.name << " " << i;
            // Comparing the two conditions checks both directions: a nameless window in a current
            // list must have -1, and no other window may.
            EXPECT_EQ(pids[i] == -1, on_none) << r.name << " " << i;
            ++i;
        }
        // Without a nameless window in the list, the checks on them above would pass without
        // having tested anything.
        EXPECT_GT(nameless, 0u) << r.name;
    }
}

TEST(GeneratedLists, ABrowserOwnsThreeWindowsAndATerminalServerTwo) {
    for (const Release& r : RELEASES) {
        const std::string json = generate_clients_json(30, 29, r.schema);
        const std::vector<std::int32_t> pids = generated_pids(30, 29, r.schema);
        simdjson::dom::parser parser;
        std::vector<std::string> classes;
        std::map<std::string, int> texts;
        for (simdjson::dom::object w : windows_of(parser, json)) {
            classes.emplace_back(std::string_view(w["class"]));
            // Counts windows by "class: title". classes.back() is the class appended on the line
            // before, so the two lines must stay in this order.
            ++texts[classes.back() + ": " + std::string(std::string_view(w["title"]))];
        }
        // ASSERT stops the test here if the list is shorter, because the lines below index into it
        // without a check.
        ASSERT_EQ(classes.size(), 30u);
        // The browser's windows are 0, 2 and 4 and the terminal server's are 1 and 3, so windows
        // of one process are not neighbours in the list.
        EXPECT_EQ(classes[0], "firefox") << r.name;
        EXPECT_EQ(classes[2], "firefox") << r.name;
        EXPECT_EQ(classes[4], "firefox") << r.name;
        EXPECT_EQ(classes[1], "foot") << r.name;
        EXPECT_EQ(classes[3], "foot") << r.name;
        EXPECT_EQ(pids[2], pids[0]) << r.name;
        EXPECT_EQ(pids[4], pids[0]) << r.name;
        EXPECT_EQ(pids[3], pids[1]) << r.name;
        // Every other window is a process of its own.
        std::map<std::int32_t, int> windows_per_pid;
        for (std::int32_t pid : pids) {
            ++windows_per_pid[pid];
        }
        EXPECT_EQ(windows_per_pid[pids[0]], 3) << r.name;
        EXPECT_EQ(windows_per_pid[pids[1]], 2) << r.name;
        // Three browser windows share one pid and two terminal windows another, which takes 2 + 1
        // off the 30 and leaves 27. Several nameless windows in a current list would share -1 and
        // lower the count further, so another size or seed may need another number.
        EXPECT_EQ(windows_per_pid.size(), 30u - 3u) << r.name;
        // Each shared window's "class: title" is its alone.
        for (const char* text : {"firefox: Tessaly issues — Mozilla Firefox",
                                 "firefox: Hyprland Wiki — Mozilla Firefox",
                                 "firefox: Debian -- simdjson — Mozilla Firefox", "foot: make test",
                                 "foot: ~/notes: vim"}) {
            // Indexing the map creates a missing text with count 0, so an absent title fails just
            // as a repeated one does.
            EXPECT_EQ(texts[text], 1) << r.name << ": " << text;
        }
    }
}

// The windows of real sessions, read the two ways the plugin reads: today's
// way lists them all, the strict way refuses the Latin-1 title.
TEST(GeneratedLists, RealSessionWindowsAreWrittenAsTodaysReleasesWriteThem) {
    for (const Release& r : RELEASES) {
        const std::string json = generate_clients_json(20, 31, r.schema, WindowKinds::RealSession);
        const std::vector<std::int32_t> pids =
            generated_pids(20, 31, r.schema, WindowKinds::RealSession);
        // The lone byte e9 is "é" in Latin-1 but not valid UTF-8. It has to reach the JSON
        // unconverted for the two readings below to differ.
        EXPECT_NE(json.find("\"title\": \"caf\xe9\""), std::string::npos) << r.name;
        EXPECT_NE(json.find("\"at\": [40000, "), std::string::npos) << r.name;
        // This search does not depend on the schema: both lists must hold the named workspace with
        // its name as address and without "id".
        EXPECT_NE(json.find("\"address\": \"mail\",\n        \"type\": \"normal\",\n        "
                            "\"name\": \"mail\""),
                  std::string::npos)
            << r.name;
        // Today's releases write a special workspace without "id", as a named one.
        EXPECT_NE(json.find(r.schema == Schema::Current
                                ? "\"address\": \"special:term\",\n        \"type\": "
                                  "\"special\",\n        \"name\": \"special:term\""
                                : "\"id\": -97,\n        \"name\": \"special:term\""),
                  std::string::npos)
            << r.name;
        // Windows 6 and 7 are the two "foot: ~" entries below: same process, class and title, so
        // none of the three tells them apart.
        EXPECT_EQ(pids[7], pids[6]) << r.name;
        // Window 8 is "steam: Friends List", which has both a class and a title. So -1 is not
        // limited to nameless windows in these lists.
        EXPECT_EQ(pids[8], -1) << r.name;

        auto strict = compositor::parse_window_list(json);
        EXPECT_FALSE(strict.ok()) << r.name;
        auto today = compositor::parse_window_list(json, compositor::WindowSchema::Current);
        ASSERT_TRUE(today.ok()) << r.name << ": " << today.error().debug();
        // Accepting the list is not enough, since a reader could drop the difficult windows and
        // still succeed. None may be left out.
        EXPECT_EQ(today.value().left_out(), 0u) << r.name;
        std::vector<std::string> texts;
        std::vector<std::int32_t> listed_pids;
        while (const compositor::WindowView* w = today.value().next_view()) {
            // Class and title are copied into a string of their own, so the collected texts do not
            // depend on how long a view stays valid.
            texts.push_back(std::string(w->class_) + ": " + std::string(w->title));
            listed_pids.push_back(w->pid);
        }
        EXPECT_EQ(listed_pids, pids) << r.name;
        // The special windows take positions 5 to 12, after the five shared ones at the front; the
        // end iterator at 13 is not included.
        const std::vector<std::string> real(texts.begin() + 5, texts.begin() + 13);
        // The bytes ef bf bd are U+FFFD, the replacement character: the current reading puts it in
        // place of the bad byte and keeps the rest of the title.
        EXPECT_EQ(real, (std::vector<std::string>{
                            "xterm: caf\xef\xbf\xbd", "foot: ~", "foot: ~", "steam: Friends List",
                            "thunderbird: Inbox - Mozilla Thunderbird", "imv: photo.jpg",
                            "gimp: GNU Image Manipulation Program", "kitty: scratchpad"}))
            << r.name;
    }
    // Short lists hold as many of them as they reach.
    EXPECT_EQ(generated_pids(7, 31, Schema::Current, WindowKinds::RealSession),
              generated_pids(7, 31, Schema::Current));
}

// One process owning every window: the texts of the Common list, or one
// text for all; every pid the same, also where today's releases would write
// -1 for a window with neither class nor title.
TEST(GeneratedLists, OneProcessOwnsEveryWindow) {
    for (const Release& r : RELEASES) {
        auto common = compositor::parse_window_list(generate_clients_json(60, 5, r.schema),
                                                    compositor::WindowSchema::Current);
        auto one = compositor::parse_window_list(
            generate_clients_json(60, 5, r.schema, WindowKinds::OneProcess),
            compositor::WindowSchema::Current);
        auto one_text = compositor::parse_window_list(
            generate_clients_json(60, 5, r.schema, WindowKinds::OneProcessOneText),
            compositor::WindowSchema::Current);
        ASSERT_TRUE(common.ok() && one.ok() && one_text.ok()) << r.name;
        // The three lists advance in step, so each round compares the same position. A list that
        // ends early gives null, and the ASSERT stops before it is dereferenced.
        for (int i = 0; i < 60; ++i) {
            const compositor::WindowView* c = common.value().next_view();
            const compositor::WindowView* o = one.value().next_view();
            const compositor::WindowView* t = one_text.value().next_view();
            ASSERT_TRUE(c && o && t) << r.name << " window " << i;
            EXPECT_EQ(o->pid, 4000) << r.name << " window " << i;
            EXPECT_EQ(t->pid, 4000) << r.name << " window " << i;
            EXPECT_EQ(o->class_, c->class_) << r.name << " window " << i;
            EXPECT_EQ(o->title, c->title) << r.name << " window " << i;
            // An equal address together with equal texts shows that this kind changes the owner
            // and leaves these parts of the common list as they were.
            EXPECT_EQ(o->address, c->address) << r.name << " window " << i;
            EXPECT_EQ(std::string(t->class_) + ": " + std::string(t->title), "foot: ~")
                << r.name << " window " << i;
        }
        // The pids reported apart from the JSON must agree with those inside it. The parentheses
        // matter: they make 60 entries of 4000, where braces would make two entries, 60 and 4000.
        EXPECT_EQ(generated_pids(60, 5, r.schema, WindowKinds::OneProcess),
                  std::vector<std::int32_t>(60, 4000))
            << r.name;
    }
}

TEST(GeneratedLists, TodaysFocusHistoryIsAShuffleOfTheWindows) {
    const std::string json = generate_clients_json(40, 37, Schema::Current);
    simdjson::dom::parser parser;
    std::vector<std::int64_t> order;
    for (simdjson::dom::object w : windows_of(parser, json)) {
        order.push_back(std::int64_t(w["focusHistoryID"]));
    }
    // A copy is sorted because the original order is needed for the last check.
    std::vector<std::int64_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Sorted values that equal their index mean that every number from 0 to 39 occurs once; a
        // duplicate or a gap would shift a value off its place.
        ASSERT_EQ(sorted[i], static_cast<std::int64_t>(i));
    }
    // A list already in order would pass the loop too, so this is what shows that the history is
    // shuffled.
    EXPECT_NE(order, sorted);
}

// Other tests call generate_clients_json and generated_pids separately and expect them to describe
// the same windows, which works only if equal arguments give equal results. A count of 0 gives a
// plain empty array without the line breaks of a filled list.
TEST(GeneratedLists, SameArgumentsSameBytes) {
    for (const Release& r : RELEASES) {
        EXPECT_EQ(generate_clients_json(50, 3, r.schema), generate_clients_json(50, 3, r.schema));
        EXPECT_EQ(generated_pids(50, 3, r.schema), generated_pids(50, 3, r.schema));
        EXPECT_EQ(generate_clients_json(0, 3, r.schema), "[]");
    }
    EXPECT_NE(generate_clients_json(5, 3, Schema::Classic),
              generate_clients_json(5, 3, Schema::Current));
}

}  // namespace
}  // namespace tessaly::sim
