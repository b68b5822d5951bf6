// `highlight: true` through the real plugin, its rows read back with Pango's
// own markup parser as a host that shows them does: every row's title and
// description are well-formed markup of the row's plain text, and the
// characters in bold are those of the typed text's best alignment, whatever
// the titles hold.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "fuzzy/alignment.hpp"
#include "settings_file.hpp"
#include "support/pango_markup.hpp"
#include "support/plugin_host.hpp"
#include "support/rows_shown.hpp"
#include "support/todays_place.hpp"
#include "support/windows.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;
using namespace search::testing_windows;
using tessaly::testing_support::parse_markup;

const std::vector<Window>& hostile_session() {
    static const std::vector<Window> windows = {
        {"firefox", "<span foreground=\"red\">Inbox</span> & more", 100, {}, "1"},
        {"kitty", "&amp; a lone & and </b>", 200, {}, "a&b"},
        {"foot", "say \"hi\" it's <i>", 300, {}, "special:<term>"},
        {"xterm", std::string("tab\there\rcr \x01\x1b[31m") + "\u0085\u2028", 400, {}, "2"},
        {"mpv", std::string(65536, '<') + " video", 500, {}, "3"},
        {"code", "\U0001F600 caf\u00E9 \u6771\u4EAC", 600, {}, "4"},
    };
    return windows;
}

// The rows of `typed` with `fields` set, in markup, read back: each row's
// text is what the plain rows show, its bold the best alignment's.
void expect_marked_rows(const Host& host, const std::string& fields, const std::string& typed,
                        bool by_words = false) {
    const SettingsFile plain_file(fields);
    const SettingsFile marked_file(fields + ", highlight: true");
    const std::vector<Row> plain = rows_after_init(host, plain_file.dir(), typed);
    const std::vector<Row> marked = rows_after_init(host, marked_file.dir(), typed);
    ASSERT_EQ(marked.size(), plain.size()) << "typed \"" << typed << '"';
    for (std::size_t k = 0; k < marked.size(); ++k) {
        const Row& row = marked[k];
        SCOPED_TRACE("typed \"" + typed + "\", row " + row_shown(plain[k]).substr(0, 200));
        EXPECT_TRUE(row.use_pango);
        EXPECT_EQ(row.icon, plain[k].icon);
        EXPECT_EQ(row.id, plain[k].id);
        std::string error;
        const auto title = parse_markup(row.title, &error);
        ASSERT_TRUE(title.has_value()) << error;
        EXPECT_EQ(title->text, plain[k].title);
        EXPECT_TRUE(title->bold.empty());
        ASSERT_TRUE(row.description.has_value());
        const auto description = parse_markup(*row.description, &error);
        ASSERT_TRUE(description.has_value()) << error;
        const std::string& text = *plain[k].description;
        EXPECT_EQ(description->text, text);
        std::vector<std::size_t> best;
        if (by_words) {
            for (std::size_t start = 0; start < typed.size();) {
                const std::size_t end = std::min(typed.find(' ', start), typed.size());
                const auto word = fuzzy::matched_positions(text, typed.substr(start, end - start));
                ASSERT_TRUE(word.has_value());
                best.insert(best.end(), word->begin(), word->end());
                start = end + 1;
            }
            std::sort(best.begin(), best.end());
            best.erase(std::unique(best.begin(), best.end()), best.end());
        } else {
            const auto found = fuzzy::matched_positions(text, typed);
            ASSERT_TRUE(found.has_value());
            best = *found;
        }
        EXPECT_EQ(description->bold, best);
    }
}

TEST(Highlight, HostileTitlesGiveMarkupOfTheirTextWithTheMatchInBold) {
    sim::Simulator simulator;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, listing(clients_json(hostile_session()))));
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    for (const std::string typed :
         {"", "e", "<sp", "& a", "\"'", "mpv: <", "\u00E9 \u6771", "ht"}) {
        expect_marked_rows(host, "show_workspace: true", typed);
    }
    expect_marked_rows(host, "words_any_order: true, best_match_first: true", "lone amp", true);
    expect_marked_rows(host, "words_any_order: true", "video mpv", true);
}

// Text mended from bytes that are not UTF-8 (today's releases copy an X11
// title into the reply as it is) is marked up as mended.
TEST(Highlight, MendedTitlesOfTodaysReleases) {
    const std::string list =
        sim::generate_clients_json(12, 5, sim::Schema::Current, sim::WindowKinds::RealSession);
    TodaysPlace place(list);
    ASSERT_TRUE(place.serve());
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    for (const std::string typed : {"", "caf", "x"}) {
        expect_marked_rows(host, "order: Compositor", typed);
    }
}

}  // namespace
}  // namespace tessaly::host
