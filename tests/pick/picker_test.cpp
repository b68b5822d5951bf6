// tessaly-pick in a real terminal (tmux) against the compositor simulator:
// what the screen shows while typing, narrowing, deleting and moving, what a
// choice sends to the compositor, and that every way out leaves the terminal
// as it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compositor-sim/simulator.hpp"
#include "picker_run.hpp"
#include "support/run_program.hpp"
#include "support/windows.hpp"
#include "support/readable.hpp"
#include "support/sanitizers.hpp"

namespace tessaly::pick::testing_tmux {
namespace {

using search::testing_windows::clients_json;
using search::testing_windows::Window;

// The picker leaves out the windows of its own ancestors' pids, so the
// windows here have pids no process can have (Linux's pids end at 4,194,304):
// with pids in the thousands, a row went missing wherever the test's own
// tmux or shell happened to have that pid.
const std::vector<Window>& windows() {
    static const std::vector<Window> listed = {
        {"firefox", "Mozilla Firefox", 5004101}, {"kitty", "htop", 5004102},
        {"kitty", "nvim notes.md", 5004103},     {"mpv", "film.mkv", 5004104},
        {"firefox", "Hyprland Wiki", 5004105},   {"org.gnome.Nautilus", "Downloads", 5004106}};
    return listed;
}

// The rows for an empty query, in the order of windows(). Tests rely on that order when they turn
// a row index into a pid.
const std::vector<std::string> ALL = {
    "firefox: Mozilla Firefox", "kitty: htop",          "kitty: nvim notes.md",
    "mpv: film.mkv",            "firefox: Hyprland Wiki", "org.gnome.Nautilus: Downloads"};

// What the picker shows: the prompt line, the plugin's words when it said
// something, then one line per row.
struct Shown {
    // Rebuilt from words joined by single blanks, so a trailing blank is lost: "ki " reads as
    // "ki".
    std::string typed;
    // The "…" marker stands after the typed text.
    bool searching = false;
    std::string count;                  // "3/12"; empty before the first answer
    std::string words;                  // the line under the prompt, when it is not a row
    std::vector<std::string> rows;      // the descriptions
    std::vector<std::string> icons;
    // Counted from 0 at the first row on the screen; -1 when no row has the marker.
    int highlighted = -1;               // the row with the marker
};

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Needs digits on both sides of the slash: "3/12" is a count, while "/12" and "3/" are not.
bool is_count(const std::string& word) {
    const std::size_t slash = word.find('/');
    return slash != std::string::npos && slash > 0 && slash + 1 < word.size() &&
           word.find_first_not_of("0123456789/") == std::string::npos;
}

// Reads a screen on which the picker draws from its prompt line, the first
// line that begins with "> " (a shell may have written above it).
std::optional<Shown> read_picker(const Screen& screen) {
    // The highlighted row begins with "> " as well, but it is below the prompt, so the first match
    // from the top is the prompt.
    std::size_t prompt = 0;
    while (prompt < screen.size() && !screen[prompt].starts_with("> ")) {
        ++prompt;
    }
    if (prompt == screen.size()) {
        return std::nullopt;
    }
    Shown shown;
    std::vector<std::string> words = words_of(screen[prompt].substr(2));
    // The line is taken apart from its right end: the count, then the marker, and what remains is
    // the typed text. "> ki h … 1/6" gives count "1/6", searching, and typed "ki h". Testing for
    // the marker first would miss it behind the count.
    if (!words.empty() && is_count(words.back())) {
        shown.count = words.back();
        words.pop_back();
    }
    if (!words.empty() && words.back() == "…") {
        shown.searching = true;
        words.pop_back();
    }
    for (const std::string& w : words) {
        shown.typed += (shown.typed.empty() ? "" : " ") + w;
    }
    std::size_t first_row = prompt + 1;
    // Rows begin with "> " or two blanks, so a line here that begins with neither is the plugin's
    // message. It is taken out before the rows are counted, which keeps the row indexes the same
    // with or without a message.
    if (first_row < screen.size() && !screen[first_row].empty() &&
        !screen[first_row].starts_with("> ") && !screen[first_row].starts_with("  ")) {
        shown.words = screen[first_row];
        ++first_row;
    }
    for (std::size_t i = first_row; i < screen.size() && !screen[i].empty(); ++i) {
        const std::string& line = screen[i];
        if (line.starts_with("> ")) {
            shown.highlighted = static_cast<int>(i - first_row);
        }
        const std::string rest = line.size() > 2 ? line.substr(2) : "";
        // The icon ends at the first blank, and the description starts after the padding: "> kitty
        // kitty: htop" gives "kitty" and "kitty: htop". Without a blank, icon_end is npos, so the
        // whole rest is the icon and the description is empty.
        const std::size_t icon_end = rest.find(' ');
        shown.icons.push_back(rest.substr(0, icon_end));
        const std::size_t description = rest.find_first_not_of(' ', icon_end);
        shown.rows.push_back(description == std::string::npos ? "" : rest.substr(description));
    }
    return shown;
}

// The number of rows a count shows ("3/12": 12).
std::string total_of(const std::string& count) {
    // Without a slash, find() gives npos, and adding 1 wraps it to 0, so the whole text comes
    // back; an empty count stays empty.
    return count.substr(count.find('/') + 1);
}

class PickerInTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/tessaly-pick-sim-XXXXXX";
        // mkdtemp() writes the final name over the X's, so it needs a writable array.
        ASSERT_NE(::mkdtemp(dir), nullptr);
        sim_dir_ = dir;
        sim::SimulatorOptions options;
        // focus_requests() reads this log back, so a simulator started without it leaves nothing
        // there to check.
        options.log_path = sim_dir_ + "/requests.log";
        options.behaviour.clients_json = clients_json(windows());
        sim_.emplace(options);
        auto started = sim_->start();
        // A fatal failure in SetUp() keeps the test body from running without a compositor.
        ASSERT_TRUE(started) << started.error();
    }
    void TearDown() override {
        // The picker goes first, while the compositor it talks to still exists; the directory goes
        // last because it holds the simulator's log. Both resets do nothing if SetUp() failed
        // early.
        run_.reset();
        sim_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(sim_dir_, ignored);
    }

    // Replaces any earlier run, so the returned reference is valid until run_ is set again or
    // reset. The simulator must exist, even if it is stopped, because its signature is passed on.
    const PickerRun& start(std::vector<std::string> args = {}, int columns = 100, int lines = 30) {
        run_.emplace(RunSetup{std::move(args), sim_->signature(), columns, lines, "", false});
        // Not an ASSERT, which gtest allows only in functions that return void.
        EXPECT_TRUE(run_->terminal().started()) << "tmux did not start";
        return *run_;
    }

    // Waits until the picker shows `typed` with the answered `rows`.
    // `count` is the number of rows found, when more than the ones shown.
    ::testing::AssertionResult shows(const std::string& typed, const std::vector<std::string>& rows,
                                     std::optional<std::size_t> count = std::nullopt) {
        // The total normally equals the rows on the screen. A test with a short terminal passes it
        // separately, such as 3 visible rows of 6 found.
        const std::string counted = std::to_string(count.value_or(rows.size()));
        Screen last;
        // The picker keeps the previous rows while a new search runs, so matching rows alone would
        // not prove an answer. The marker must be gone and a count present before the rows are
        // compared.
        const bool seen = run_->terminal().wait_for(
            [&](const Screen& screen) {
                auto shown = read_picker(screen);
                return shown && shown->typed == typed && !shown->searching &&
                       !shown->count.empty() && total_of(shown->count) == counted &&
                       shown->rows == rows;
            },
            last);
        if (seen) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "never showed '" << typed << "' with " << rows.size() << " rows" << shown(last);
    }

    // Waits until the status line under the prompt says `words`.
    ::testing::AssertionResult says(const std::string& words) {
        Screen last;
        if (run_->terminal().wait_for(
                [&](const Screen& screen) {
                    auto shown = read_picker(screen);
                    return shown && shown->words == words;
                },
                last)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "never said '" << words << "'" << shown(last);
    }

    ::testing::AssertionResult highlights(int row) {
        Screen last;
        if (run_->terminal().wait_for(
                [&](const Screen& screen) {
                    auto shown = read_picker(screen);
                    return shown && shown->highlighted == row;
                },
                last)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "row " << row << " never highlighted" << shown(last);
    }

    // The terminal draws what the picker wrote a little later than the
    // picker ends, so the screen is read until the lines are gone.
    ::testing::AssertionResult erased() {
        Screen last;
        if (run_->terminal().wait_for([](const Screen& screen) { return !read_picker(screen); },
                                      last)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the picker's lines stayed" << shown(last);
    }

    // Reads the log afresh on each call and keeps the order of the requests. A log that cannot be
    // opened gives an empty list, so tests for "nothing was sent" pass in that case too.
    std::vector<std::string> focus_requests() const {
        std::vector<std::string> found;
        std::ifstream log(sim_dir_ + "/requests.log");
        for (std::string line; std::getline(log, line);) {
            if (line.starts_with("j/dispatch")) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::string sim_dir_;
    std::optional<sim::Simulator> sim_;
    std::optional<PickerRun> run_;
};

TEST_F(PickerInTerminal, ListsEveryWindowWithItsIconThenNarrowsAsTyped) {
    start();
    ASSERT_TRUE(shows("", ALL));
    // Read after shows() has succeeded, so this single look at the screen finds the answered rows.
    auto shown = read_picker(run_->terminal().screen());
    ASSERT_TRUE(shown);
    // The icon column is cut to 16 characters: "org.gnome.Nautilus" has 18, so 15 of them and the
    // "…" remain.
    EXPECT_EQ(shown->icons,
              (std::vector<std::string>{"firefox", "kitty", "kitty", "mpv", "firefox",
                                        "org.gnome.Nauti…"}));
    EXPECT_EQ(shown->highlighted, 0);

    run_->terminal().type("fi");
    EXPECT_TRUE(shows("fi", {"firefox: Mozilla Firefox", "mpv: film.mkv", "firefox: Hyprland Wiki"}));
    run_->terminal().type("r");
    EXPECT_TRUE(shows("fir", {"firefox: Mozilla Firefox", "firefox: Hyprland Wiki"}));
    run_->terminal().type("zz");
    EXPECT_TRUE(shows("firzz", {}));
    EXPECT_FALSE(run_->status()) << "the picker ended";
}

TEST_F(PickerInTerminal, DeletingWidensTheRowsAgain) {
    start();
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().type("ki h");
    ASSERT_TRUE(shows("ki h", {"kitty: htop"}));
    run_->terminal().press("BSpace");
    EXPECT_TRUE(shows("ki", {"kitty: htop", "kitty: nvim notes.md"}));
    // The text is "ki " at this point, with its blank. C-w removes the blank and the word before
    // it in one step.
    run_->terminal().press("C-w");
    EXPECT_TRUE(shows("", ALL));
    run_->terminal().type("fir");
    ASSERT_TRUE(shows("fir", {"firefox: Mozilla Firefox", "firefox: Hyprland Wiki"}));
    run_->terminal().press("C-u");
    EXPECT_TRUE(shows("", ALL));
}

TEST_F(PickerInTerminal, EditsWithinTheTypedText) {
    start();
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().type("ht");
    ASSERT_TRUE(shows("ht", {"kitty: htop"}));
    run_->terminal().press("Home");
    run_->terminal().type("ki ");
    EXPECT_TRUE(shows("ki ht", {"kitty: htop"}));
    run_->terminal().press("End");
    run_->terminal().press("BSpace");
    run_->terminal().press("BSpace");
    EXPECT_TRUE(shows("ki", {"kitty: htop", "kitty: nvim notes.md"}));  // "ki " shown as "ki"
    run_->terminal().press("Left");
    run_->terminal().press("DC");  // Delete: the blank under the cursor
    // The text read "ki" before the deletion too, because read_picker() drops the trailing blank.
    // The added Wiki row is what proves that the blank is gone: "ki " did not match inside "Wiki",
    // and "ki" does.
    EXPECT_TRUE(shows("ki", {"kitty: htop", "kitty: nvim notes.md", "firefox: Hyprland Wiki"}));
    run_->terminal().press("Home");
    run_->terminal().press("Right");
    run_->terminal().type("t");
    // With the cursor after the "k" of "ki", the "t" lands in the middle and gives "kti"; appended
    // at the end it would read "kit".
    EXPECT_TRUE(shows("kti", {"kitty: nvim notes.md"}));
    run_->terminal().press("Home");
    run_->terminal().press("DC");
    run_->terminal().press("DC");
    // Two deletions from the start of "kti" leave "i", which occurs in every window's row.
    EXPECT_TRUE(shows("i", ALL));
}

TEST_F(PickerInTerminal, MovesTheHighlightAndChoosesTheThirdRow) {
    start({"--print-result"});
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().press("Down");
    EXPECT_TRUE(highlights(1));
    run_->terminal().press("C-n");
    run_->terminal().press("C-n");
    EXPECT_TRUE(highlights(3));
    run_->terminal().press("Up");
    EXPECT_TRUE(highlights(2));
    run_->terminal().press("PageDown");
    EXPECT_TRUE(highlights(5));
    run_->terminal().press("Down");  // stays on the last row
    run_->terminal().press("PageUp");
    EXPECT_TRUE(highlights(0));
    run_->terminal().press("C-n");
    run_->terminal().press("C-p");
    run_->terminal().press("Down");
    run_->terminal().press("Down");
    ASSERT_TRUE(highlights(2));
    EXPECT_TRUE(focus_requests().empty());

    run_->terminal().press("Enter");
    EXPECT_EQ(run_->wait_for_status(), 0);
    EXPECT_EQ(focus_requests(), std::vector<std::string>{"j/dispatch focuswindow pid:5004103"});
    EXPECT_EQ(run_->file("stdout"), "Close\n");
    EXPECT_TRUE(erased());
}

TEST_F(PickerInTerminal, TheHighlightedRowIsReverseVideo) {
    start();
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().press("Down");
    ASSERT_TRUE(highlights(1));
    // read_picker() sees the "> " marker but no attributes, so this test reads the screen with its
    // escape sequences and looks for the one that turns on reverse video.
    std::istringstream lines(run_->terminal().screen_with_attributes());
    std::vector<std::string> reversed;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\x1b[7m") != std::string::npos) {
            reversed.push_back(line);
        }
    }
    // Exactly one line may be reversed; a second one would mean that the row highlighted before
    // was not redrawn.
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_NE(reversed[0].find("kitty: htop"), std::string::npos) << reversed[0];
}

// A captured line read back as its characters in two attributes: the bold
// runs in [], and whether every character drawn is in reverse video.
struct Attributed {
    std::string marked;
    bool all_reversed = true;
};

Attributed read_attributes(const std::string& line) {
    Attributed read;
    bool bold = false;
    bool reversed = false;
    bool marked_bold = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            // SGR parameters, separated by ';'; an empty one is 0, a reset.
            const std::size_t end = line.find('m', i);
            const std::string params = line.substr(i + 2, end - i - 2);
            std::size_t from = 0;
            for (std::size_t to = 0; to != std::string::npos; from = to + 1) {
                to = params.find(';', from);
                const std::string p = params.substr(from, to == std::string::npos ? to : to - from);
                const int n = p.empty() ? 0 : std::stoi(p);
                bold = n == 1 || (bold && n != 0 && n != 22);
                reversed = n == 7 || (reversed && n != 0 && n != 27);
            }
            i = end;
            continue;
        }
        if (bold != marked_bold) {
            read.marked += bold ? '[' : ']';
            marked_bold = bold;
        }
        read.marked += line[i];
        read.all_reversed = read.all_reversed && reversed;
    }
    if (marked_bold) {
        read.marked += ']';
    }
    return read;
}

// The rows' lines of the screen, each read back with its attributes.
std::vector<Attributed> attributed_rows(const std::string& captured) {
    std::istringstream lines(captured);
    std::vector<Attributed> rows;
    bool past_prompt = false;
    for (std::string line; std::getline(lines, line);) {
        Attributed read = read_attributes(line);
        // Later tmux releases keep the blanks that pad a reverse-video row
        // to the pane's width; earlier ones drop them.
        read.marked.erase(read.marked.find_last_not_of(' ') + 1);
        if (past_prompt && !read.marked.empty()) {
            rows.push_back(read);
        }
        past_prompt = past_prompt || read.marked.starts_with("> ");
    }
    return rows;
}

// The characters the typed text matched are bold, the plugin's own under
// highlight: true and the same ones when the picker works them out from
// plain rows; the highlighted row stays reverse video across them.
TEST_F(PickerInTerminal, TheMatchedCharactersAreBoldWhateverTheHighlightSetting) {
    const std::string config = sim_dir_ + "/config";
    std::filesystem::create_directory(config);
    for (const bool highlight : {false, true}) {
        SCOPED_TRACE(highlight ? "highlight: true" : "highlight: false");
        std::ofstream(config + "/tessaly.ron")
            << "Config(prefix: \"\", highlight: " << (highlight ? "true" : "false") << ")\n";
        start({"--config", config});
        ASSERT_TRUE(shows("", ALL));
        run_->terminal().type("fi");
        ASSERT_TRUE(
            shows("fi", {"firefox: Mozilla Firefox", "mpv: film.mkv", "firefox: Hyprland Wiki"}));
        const std::vector<Attributed> rows =
            attributed_rows(run_->terminal().screen_with_attributes());
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].marked, "> firefox  [fi]refox: Mozilla Firefox");
        EXPECT_TRUE(rows[0].all_reversed);
        EXPECT_EQ(rows[1].marked, "  mpv      mpv: [fi]lm.mkv");
        EXPECT_FALSE(rows[1].all_reversed);
        EXPECT_EQ(rows[2].marked, "  firefox  [fi]refox: Hyprland Wiki");
        // Backspace to nothing typed: nothing matched, nothing bold.
        run_->terminal().press("BSpace");
        run_->terminal().press("BSpace");
        ASSERT_TRUE(shows("", ALL));
        EXPECT_EQ(run_->terminal().screen_with_attributes().find("\x1b[1m"), std::string::npos);
        run_.reset();
    }
}

TEST_F(PickerInTerminal, EscLeavesWithoutSendingAnything) {
    start({"--print-result"});
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().type("kit");
    ASSERT_TRUE(shows("kit", {"kitty: htop", "kitty: nvim notes.md"}));
    run_->terminal().press("Escape");
    // Esc gives the status a shell reports for Ctrl-C: 128 + SIGINT, which is 130.
    EXPECT_EQ(run_->wait_for_status(), 130);
    EXPECT_TRUE(focus_requests().empty());
    EXPECT_EQ(run_->file("stdout"), "");
}

TEST_F(PickerInTerminal, KeepsThePreviousRowsAndMarksASlowSearch) {
    start();
    ASSERT_TRUE(shows("", ALL));
    // Changes a copy of the current behaviour, so the window list stays as SetUp() gave it.
    auto slow = sim_->behaviour();
    // Long enough for the polling below to catch the state between the key and the answer.
    slow.latency = std::chrono::milliseconds(3000);
    sim_->set_behaviour(slow);
    run_->terminal().type("ki h");
    Screen last;
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            auto shown = read_picker(screen);
            // The new text together with the old rows is the state wanted here; shows() would
            // refuse it because of the marker.
            return shown && shown->typed == "ki h" && shown->searching && shown->rows == ALL;
        },
        last))
        << "no marker over the previous rows" << shown(last);
    EXPECT_TRUE(shows("ki h", {"kitty: htop"}));
}

// Sanitizers make every step many times slower, and ThreadSanitizer runs a
// signal's handler only at the program's next call that it intercepts.
bool sanitized() {
    return tessaly::test::ADDRESS_SANITIZER || tessaly::test::THREAD_SANITIZER;
}

// Kept apart from sanitized(): a late signal handler makes a test impossible to run, while mere
// slowness only lifts a time limit.
bool thread_sanitized() {
    return tessaly::test::THREAD_SANITIZER;
}

// Compared as a prefix that stops at the bracket, so the system's own error text after it does not
// matter.
constexpr std::string_view UNREACHABLE =
    "A error occured while parsing the output from the hypr socket: SocketIo(";

// The plugin reports each failed request on standard error, which is this
// terminal: the interface shows its words on their own line, never among
// the rows, and prints them whole once it is gone.
TEST_F(PickerInTerminal, AGoneCompositorSaysSoUnderThePromptAndThePickerStays) {
    start();
    ASSERT_TRUE(shows("", ALL));
    sim_->stop();
    run_->terminal().type("k");
    // Passes with a message on the screen, because shows() does not look at the words.
    EXPECT_TRUE(shows("k", {}));
    Screen last;
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            auto shown = read_picker(screen);
            return shown && shown->typed == "k" && shown->count == "0/0" &&
                   shown->words.starts_with(UNREACHABLE);
        },
        last))
        << "the plugin's words are not under the prompt" << shown(last);
    for (std::size_t i = 2; i < last.size(); ++i) {
        EXPECT_EQ(last[i].find("hypr socket"), std::string::npos) << last[i];
    }
    EXPECT_FALSE(run_->status()) << "the picker ended";

    // Back again: the next answer, about which the plugin said nothing, clears the line.
    sim::SimulatorOptions again(sim_->signature());
    // New options start without the window list, so it is given again.
    again.behaviour.clients_json = clients_json(windows());
    // emplace() destroys the old simulator, so its signature was read before this line. The new
    // one has to use the same signature, because the running picker got it in its environment and
    // cannot learn another.
    sim_.emplace(again);
    ASSERT_TRUE(sim_->start());
    run_->terminal().type("it");
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            auto shown = read_picker(screen);
            return shown && shown->typed == "kit" && shown->words.empty() &&
                   shown->rows == std::vector<std::string>{"kitty: htop", "kitty: nvim notes.md"};
        },
        last))
        << shown(last);

    run_->terminal().press("C-g");
    EXPECT_EQ(run_->wait_for_status(), 130);
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            // The same words now have to be on the first line, with no prompt left on the screen.
            return !read_picker(screen) && !screen.empty() && screen[0].starts_with(UNREACHABLE);
        },
        last))
        << "the held lines were not printed after the interface" << shown(last);
}

TEST_F(PickerInTerminal, WithNoCompositorTheFirstDrawingSaysWhy) {
    // SetUp() has started the simulator, so its signature exists, but nothing answers behind it
    // when the picker starts.
    sim_->stop();
    start();
    Screen last;
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            auto shown = read_picker(screen);
            return shown && shown->count == "0/0" && shown->words.starts_with(UNREACHABLE);
        },
        last))
        << shown(last);
}

// A focus request that the compositor refuses or never answers is a
// failure: status 2 and the plugin's words, once the interface is gone.
struct RefusedFocus {
    const char* name;
    sim::Fault fault;
    // Compared as a prefix of the first line once the picker has ended.
    std::string words;  // what the plugin says
};

void PrintTo(const RefusedFocus& c, std::ostream* os) {
    *os << c.name << ": the plugin says " << tessaly::test::shown(c.words);
}

class FocusRefused : public PickerInTerminal, public ::testing::WithParamInterface<RefusedFocus> {};

TEST_P(FocusRefused, IsStatusTwoWithThePluginsWords) {
    auto refusing = sim_->behaviour();
    refusing.fault = GetParam().fault;
    refusing.fault_only_for = "j/dispatch ";
    sim_->set_behaviour(refusing);
    start({"--print-result"});
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().press("Down");
    ASSERT_TRUE(highlights(1));
    run_->terminal().press("Enter");
    EXPECT_EQ(run_->wait_for_status(), 2);
    EXPECT_EQ(focus_requests(), std::vector<std::string>{"j/dispatch focuswindow pid:5004102"});
    EXPECT_EQ(run_->file("stdout"), "Close\n") << "the plugin's own answer is still printed";
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
    Screen last;
    EXPECT_TRUE(run_->terminal().wait_for(
        [&](const Screen& screen) {
            // The plugin's words may take more than one line of the terminal.
            return screen.size() >= 2 && !read_picker(screen) &&
                   screen[0].starts_with(GetParam().words) &&
                   screen.back().starts_with("tessaly-pick: the window was not focused");
        },
        last))
        << shown(last);
}

INSTANTIATE_TEST_SUITE_P(
    Picker, FocusRefused,
    ::testing::Values(
        RefusedFocus{"NeverAnswered", sim::Fault::NeverAnswer,
                     "Sed: SocketIo(read timed out after 5000 ms"},
        RefusedFocus{"ClosedWithoutAReply", sim::Fault::CloseWithoutReply, "Sed: DispatchRejected"}),
    [](const auto& info) { return std::string(info.param.name); });

// While the compositor takes its time over the focus, the rows stay with
// the pending marker, and Ctrl-C still ends the wait.
TEST_F(PickerInTerminal, AFocusThatHangsShowsTheMarkerAndCtrlCEndsIt) {
    auto hanging = sim_->behaviour();
    hanging.fault = sim::Fault::NeverAnswer;
    hanging.fault_only_for = "j/dispatch ";
    sim_->set_behaviour(hanging);
    start();
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().press("Enter");
    Screen last;
    // The request must be in the log before Ctrl-C is sent, or the key might arrive before the
    // focus has begun. The 4 s limit is shorter than the 5 s timeout, so the marker is seen while
    // the focus still hangs.
    ASSERT_TRUE(run_->terminal().wait_for(
        [this](const Screen& screen) {
            auto shown = read_picker(screen);
            return shown && shown->searching && shown->rows == ALL && !focus_requests().empty();
        },
        last, std::chrono::seconds(4)))
        << shown(last);
    run_->terminal().press("C-c");
    EXPECT_EQ(run_->wait_for_status(std::chrono::seconds(4)), 130)
        << "Ctrl-C did not end a focus that hangs for 5 s";
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
    EXPECT_TRUE(erased());
}

TEST_F(PickerInTerminal, TheLogTakesThePluginsLines) {
    const std::string log = sim_dir_ + "/pick.log";
    start({"--log", log});
    ASSERT_TRUE(shows("", ALL));
    sim_->stop();
    run_->terminal().type("k");
    ASSERT_TRUE(shows("k", {}));
    run_->terminal().press("Escape");
    EXPECT_EQ(run_->wait_for_status(), 130);
    std::ifstream in(log);
    std::string first;
    std::getline(in, first);
    EXPECT_TRUE(first.starts_with("A error occured while parsing the output from the hypr socket"))
        << first;
    Screen last;
    // An empty screen shows that the plugin's lines went to the log and not to the terminal as
    // well.
    EXPECT_TRUE(run_->terminal().wait_for([](const Screen& screen) { return screen.empty(); }, last))
        << shown(last);
}

// A log that is a FIFO waits for its reader when opened; the terminal is
// still the shell's then, so Ctrl-C ends the wait.
TEST_F(PickerInTerminal, TheLogIsOpenedBeforeTheTerminalIsTaken) {
    if (thread_sanitized()) {
        GTEST_SKIP() << "the sanitizer holds the handler of a signal that lands in a blocked open()";
    }
    const std::string fifo = sim_dir_ + "/pick.fifo";
    // Opening a FIFO for writing blocks until something opens it for reading, which this test
    // never does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    start({"--log", fifo});
    // Waits until the script has started the picker, so the Ctrl-C below is not sent too early.
    ASSERT_TRUE(run_->pid());
    Screen last;
    // Here the wait is expected to run out. A slow start could make it pass wrongly, but never
    // fail wrongly.
    EXPECT_FALSE(run_->terminal().wait_for([](const Screen& screen) { return !!read_picker(screen); },
                                           last, std::chrono::milliseconds(300)))
        << "the interface came up without the log" << shown(last);
    run_->terminal().press("C-c");
    EXPECT_EQ(run_->wait_for_status(), 130);
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
}

// The log's reader leaves after one byte: the next lines fail to be written
// (no SIGPIPE ends the picker with the terminal raw), and the picker goes on.
TEST_F(PickerInTerminal, ALogWhoseReaderLeftFailsQuietly) {
    sim_->stop();  // every search then writes a line
    // The log goes to standard output, which is a pipe into "head -c1". head takes one byte and
    // leaves, so later writes find no reader.
    run_.emplace(RunSetup{{"--log", "/dev/stdout"}, sim_->signature(), 100, 30, "head -c1"});
    ASSERT_TRUE(run_->terminal().started());
    ASSERT_TRUE(shows("", {}));
    for (const char* typed : {"k", "ki", "kit", "kitt"}) {
        // Types just the last character of each text, since the ones before it are already there:
        // "kit" sends "t".
        run_->terminal().type(std::string(1, typed[std::string_view(typed).size() - 1]));
        ASSERT_TRUE(shows(typed, {})) << "after the log's reader left";
    }
    auto pid = run_->pid();
    ASSERT_TRUE(pid);
    // Sends the signal directly as well, so the test does not depend on whether a write happened
    // to raise it.
    ASSERT_EQ(::kill(*pid, SIGPIPE), 0);
    run_->terminal().type("y");
    EXPECT_TRUE(shows("kitty", {})) << "SIGPIPE ended the picker";
    run_->terminal().press("Escape");
    EXPECT_EQ(run_->wait_for_status(), 130);
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
    // The single byte that head passed on, the first of the plugin's "A error occured".
    EXPECT_EQ(run_->file("stdout"), "A");
    EXPECT_TRUE(erased());
}

TEST_F(PickerInTerminal, StartsWithTheQueryAndEditsWithTheControlKeys) {
    start({"--query", "kit nvim"});
    ASSERT_TRUE(shows("kit nvim", {"kitty: nvim notes.md"}));
    run_->terminal().press("C-a");
    run_->terminal().press("Right");
    run_->terminal().press("Right");
    run_->terminal().press("Right");
    // C-a and three Rights put the cursor after "kit", so C-k cuts " nvim" and leaves "kit".
    run_->terminal().press("C-k");
    EXPECT_TRUE(shows("kit", {"kitty: htop", "kitty: nvim notes.md"}));
    run_->terminal().press("C-a");
    run_->terminal().press("C-e");
    // Proves that C-e went back to the end: typed at the start, the text would read "h" before
    // "kit".
    run_->terminal().type(" h");
    EXPECT_TRUE(shows("kit h", {"kitty: htop"}));
    run_->terminal().press("C-a");
    run_->terminal().press("C-k");
    EXPECT_TRUE(shows("", ALL));
}

TEST_F(PickerInTerminal, TheCountIsTheHighlightedRowsPlace) {
    start();
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().press("Down");
    run_->terminal().press("Down");
    Screen last;
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            auto shown = read_picker(screen);
            // The first number counts from 1 and the row index from 0, so row 2 of six is "3/6".
            return shown && shown->count == "3/6" && shown->highlighted == 2;
        },
        last))
        << shown(last);
    run_->terminal().type("kit");
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            auto shown = read_picker(screen);
            // A new search puts the highlight back on the first row, although it was on the third.
            return shown && shown->typed == "kit" && shown->count == "1/2";
        },
        last))
        << shown(last);
}

// A pasted newline is text: it never chooses a row.
TEST_F(PickerInTerminal, APasteIsTextNewlinesIncluded) {
    start({"--print-result"});
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().paste("kitty\n");
    // The newline is drawn as a replacement character and takes part in the search, so no row
    // matches. One BSpace then removes it.
    EXPECT_TRUE(shows("kitty�", {}));
    run_->terminal().press("BSpace");
    EXPECT_TRUE(shows("kitty", {"kitty: htop", "kitty: nvim notes.md"}));
    EXPECT_FALSE(run_->status());
    EXPECT_TRUE(focus_requests().empty());
    run_->terminal().press("Escape");
    EXPECT_EQ(run_->wait_for_status(), 130);
}

// A mebibyte pasted once took 9 s before Esc counted: each read re-copied,
// re-searched and redrew the whole text. The paste is one edit now.
TEST_F(PickerInTerminal, AMebibytePasteObeysEscWithinHalfASecond) {
    std::string text;
    // Adds numbered lines until the text holds at least 2^20 bytes. The many newlines would each
    // choose a row if they were read as Enter.
    for (int i = 0; text.size() < (1u << 20); ++i) {
        text += "pasted line " + std::to_string(i) + " of a long text\n";
    }
    text += "the end";
    start();
    ASSERT_TRUE(shows("", ALL));
    // The clock starts before the paste, so the measured time includes tmux's delivery, the
    // script's last steps and the 20 ms polling of the status file.
    const auto pasted = std::chrono::steady_clock::now();
    run_->terminal().paste(text);
    run_->terminal().press("Escape");
    const auto status = run_->wait_for_status();
    const auto took = std::chrono::steady_clock::now() - pasted;
    EXPECT_EQ(status, 130) << "a newline of the paste chose a row";
    // A sanitized build skips just the time limit; the status and the restored terminal are still
    // checked.
    if (!sanitized()) {
        EXPECT_LT(took, std::chrono::milliseconds(500))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
    EXPECT_TRUE(focus_requests().empty());
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
}

// Stopped from outside and continued from the shell, as Ctrl-Z and fg do:
// the terminal is the shell's while stopped, then raw again, redrawn.
TEST_F(PickerInTerminal, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
    // The last argument turns on job control, without which no shell would notice the stop or
    // continue the picker.
    run_.emplace(RunSetup{{}, sim_->signature(), 100, 30, "", true});
    ASSERT_TRUE(run_->terminal().started());
    ASSERT_TRUE(shows("", ALL));
    auto pid = run_->pid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGTSTP), 0);
    // The script records "stty.stopped" before it writes the file this waits for, so the settings
    // can be read right after.
    ASSERT_TRUE(run_->wait_until_stopped());
    EXPECT_EQ(run_->file("stty.stopped"), run_->file("stty.before"));
    EXPECT_TRUE(erased());

    run_->resume();
    EXPECT_TRUE(shows("", ALL)) << "not redrawn";
    run_->terminal().type("kit");  // read key by key: the terminal is raw again
    EXPECT_TRUE(shows("kit", {"kitty: htop", "kitty: nvim notes.md"}));
    run_->terminal().press("Escape");
    EXPECT_EQ(run_->wait_for_status(), 130);
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
}

// Started by a terminal emulator, no shell could continue a stopped picker,
// and the kernel does not stop it: the interface goes on.
TEST_F(PickerInTerminal, AStopThatCannotHappenLeavesTheInterfaceWorking) {
    start();
    ASSERT_TRUE(shows("", ALL));
    auto pid = run_->pid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGTSTP), 0);
    // A continue that follows no stop must not disturb the interface either.
    ASSERT_EQ(::kill(*pid, SIGCONT), 0);
    run_->terminal().type("kit");
    EXPECT_TRUE(shows("kit", {"kitty: htop", "kitty: nvim notes.md"}));
    run_->terminal().press("Escape");
    EXPECT_EQ(run_->wait_for_status(), 130);
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
    EXPECT_TRUE(erased());
}

TEST_F(PickerInTerminal, NeverShowsMoreRowsThanTheTerminalHas) {
    start({}, 80, 30);
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().resize(60, 4);
    // Four lines hold the prompt and three rows, while the count still tells of all 6 windows
    // found.
    EXPECT_TRUE(shows("", {"firefox: Mozilla Firefox", "kitty: htop", "kitty: nvim notes.md"}, 6));
    run_->terminal().press("Down");
    run_->terminal().press("Down");
    run_->terminal().press("Down");
    // Three Downs reach the fourth window, one beyond the visible rows, so the list scrolls by
    // one. That window is index 3 in the list but row 2 on the screen.
    EXPECT_TRUE(shows("", {"kitty: htop", "kitty: nvim notes.md", "mpv: film.mkv"}, 6));
    EXPECT_TRUE(highlights(2));
    run_->terminal().resize(80, 30);
    EXPECT_TRUE(shows("", ALL));
}

TEST_F(PickerInTerminal, TheHeightOptionLimitsTheRows) {
    start({"--height", "2"});
    EXPECT_TRUE(shows("", {"firefox: Mozilla Firefox", "kitty: htop"}, 6));
}

// Every way out, and the status it gives; the terminal is as it was after each.
struct ExitPath {
    const char* name;
    std::vector<std::string> keys;  // typed (text) or pressed (names), in order
    // 0 sends no signal.
    int signal = 0;                 // sent to the picker after the keys
    int status;
    bool chose = false;             // sent a focus request
};

void PrintTo(const ExitPath& c, std::ostream* os) {
    *os << c.name << ": keys";
    for (const std::string& key : c.keys) {
        *os << " " << tessaly::test::shown(key);
    }
    if (c.signal != 0) {
        *os << ", then signal " << c.signal;
    }
    *os << ", exit status " << c.status;
}

class WaysOut : public PickerInTerminal, public ::testing::WithParamInterface<ExitPath> {};

TEST_P(WaysOut, RestoreTheTerminal) {
    const ExitPath& path = GetParam();
    start();
    ASSERT_TRUE(shows("", ALL));
    for (const std::string& key : path.keys) {
        // The "text:" prefix, five characters long, tells literal text from tmux key names:
        // "text:zzz" types "zzz", while "Enter" presses the key.
        if (key.starts_with("text:")) {
            run_->terminal().type(key.substr(5));
        } else {
            run_->terminal().press(key);
        }
    }
    // The rows have been seen by now, so the signal reaches a picker that has already taken the
    // terminal.
    if (path.signal != 0) {
        auto pid = run_->pid();
        ASSERT_TRUE(pid);
        ASSERT_EQ(::kill(*pid, path.signal), 0);
    }
    // For a signal the expected status is 128 plus its number, as a shell reports it: SIGTERM is
    // 15 and gives 143.
    EXPECT_EQ(run_->wait_for_status(), path.status);
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
    EXPECT_TRUE(erased());
    // Checks the number of requests, so a choice sent twice fails as well.
    EXPECT_EQ(focus_requests().size(), path.chose ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Picker, WaysOut,
    ::testing::Values(ExitPath{"Enter", {"Enter"}, 0, 0, true},
                      ExitPath{"EnterWithNoRows", {"text:zzz", "Enter"}, 0, 1},
                      ExitPath{"Esc", {"Escape"}, 0, 130},
                      ExitPath{"CtrlC", {"C-c"}, 0, 130},
                      ExitPath{"CtrlG", {"C-g"}, 0, 130},
                      ExitPath{"Sigint", {}, SIGINT, 130},
                      ExitPath{"Sigterm", {}, SIGTERM, 128 + SIGTERM},
                      ExitPath{"Sighup", {}, SIGHUP, 128 + SIGHUP},
                      ExitPath{"Sigquit", {}, SIGQUIT, 128 + SIGQUIT},
                      ExitPath{"Sigusr1", {}, SIGUSR1, 128 + SIGUSR1},
                      ExitPath{"Sigusr2", {}, SIGUSR2, 128 + SIGUSR2},
                      ExitPath{"Sigalrm", {}, SIGALRM, 128 + SIGALRM},
                      ExitPath{"Sigxfsz", {}, SIGXFSZ, 128 + SIGXFSZ},
                      ExitPath{"Sigrtmin", {}, 34, 128 + 34},
                      ExitPath{"CtrlAThenEnter", {"C-a", "Enter"}, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A plugin whose polled search ends in a fatal failure ends the process
// through its guard; the exit handler still gives the terminal back.
TEST_F(PickerInTerminal, APluginThatEndsTheProcessLeavesTheTerminalAsItWas) {
    start({"--plugin", TESSALY_TESTBODIES_PATH});
    Screen last;
    ASSERT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            auto shown = read_picker(screen);
            // This plugin lists nothing at first, so "0/0" is the sign that the interface is up
            // and answered.
            return shown && shown->count == "0/0";
        },
        last))
        << shown(last);
    run_->terminal().type("fatal");
    EXPECT_EQ(run_->wait_for_status(), 1);
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            for (const std::string& line : screen) {
                // The line must match in full but may stand anywhere on the screen, and the
                // picker's own lines have to be gone by then.
                if (line == "Attempted to panic across the ffi boundary.") {
                    return !read_picker(screen);
                }
            }
            return false;
        },
        last))
        << shown(last);
}

TEST_F(PickerInTerminal, APluginItRefusesIsAnErrorWithStatusTwo) {
    start({"--plugin", TESSALY_SKEWED_PATH});
    EXPECT_EQ(run_->wait_for_status(), 2);
    EXPECT_EQ(run_->file("stty.after"), run_->file("stty.before"));
    Screen last;
    EXPECT_TRUE(run_->terminal().wait_for(
        [](const Screen& screen) {
            // The error is on the first line of the screen, with no prompt above it.
            return !screen.empty() && screen[0].starts_with("tessaly-pick: ") &&
                   screen[0].find("Match") != std::string::npos;
        },
        last))
        << shown(last);
}

// Two windows of one terminal server with the same text, and a window of
// its own process.
const std::vector<Window> SERVED_TERMINALS = {
    {"foot", "~", 5004200}, {"foot", "~", 5004200}, {"kitty", "htop", 5004102}};

TEST_F(PickerInTerminal, ShiftDeleteClosesAndAltEnterBringsOverTheHighlightedWindow) {
    sim::Behaviour listing = sim_->behaviour();
    listing.clients_json = clients_json(SERVED_TERMINALS);
    sim_->set_behaviour(listing);
    start({"--print-result"});
    ASSERT_TRUE(shows("", {"foot: ~", "foot: ~", "kitty: htop"}));
    run_->terminal().press("Down");
    ASSERT_TRUE(highlights(1));
    // The second of the two is named by its address: its pid names the first.
    run_->terminal().press("S-DC");
    EXPECT_TRUE(says("closed foot: ~"));
    // Still listed (nothing told the picker otherwise): the highlight stays on it.
    EXPECT_TRUE(highlights(1));
    run_->terminal().press("Down");
    run_->terminal().press("M-Enter");
    EXPECT_TRUE(says("brought kitty: htop to workspace 1"));
    EXPECT_EQ(focus_requests(), (std::vector<std::string>{
                                    "j/dispatch closewindow address:0x55001",
                                    "j/dispatch movetoworkspace 1,pid:5004102"}));
    // Neither ended the picker; the next key takes the words away.
    EXPECT_FALSE(run_->status());
    run_->terminal().press("Up");
    EXPECT_TRUE(says(""));
    run_->terminal().press("Enter");
    EXPECT_EQ(run_->wait_for_status(), 0);
    EXPECT_EQ(focus_requests().back(), "j/dispatch focuswindow address:0x55001");
}

TEST_F(PickerInTerminal, InLuaTheActionsFollowTheRefusalOfTheClassicText) {
    sim::Behaviour lua = sim_->behaviour();
    lua.clients_json = clients_json(SERVED_TERMINALS);
    lua.config_language = sim::ConfigLanguage::Lua;
    // A named workspace: the compositor keeps its id below 1.
    lua.active_workspace_json = R"({"id":-1337,"name":"mail","monitor":"Virtual-1"})";
    sim_->set_behaviour(lua);
    start();
    ASSERT_TRUE(shows("", {"foot: ~", "foot: ~", "kitty: htop"}));
    run_->terminal().press("S-DC");
    EXPECT_TRUE(says("closed foot: ~"));
    run_->terminal().press("Down");
    run_->terminal().press("Down");
    ASSERT_TRUE(highlights(2));
    run_->terminal().press("M-Enter");
    EXPECT_TRUE(says("brought kitty: htop to workspace mail"));
    EXPECT_EQ(focus_requests(),
              (std::vector<std::string>{
                  "j/dispatch closewindow address:0x55000",
                  "j/dispatch hl.dsp.window.close({ window = \"address:0x55000\" })",
                  "j/dispatch movetoworkspace name:mail,pid:5004102",
                  "j/dispatch hl.dsp.window.move({ workspace = \"name:mail\", window = \"pid:5004102\" })"}));
}

// With highlight: true the plugin writes its rows in Pango markup; the
// picker shows the text the markup stands for and finds its windows by it.
TEST_F(PickerInTerminal, RowsInMarkupShowTheirTextAndActOnTheirWindows) {
    const std::string config = sim_dir_ + "/config";
    std::filesystem::create_directory(config);
    std::ofstream(config + "/tessaly.ron") << "Config(prefix: \"\", highlight: true)\n";
    sim::Behaviour listing = sim_->behaviour();
    listing.clients_json = clients_json(SERVED_TERMINALS);
    sim_->set_behaviour(listing);
    start({"--config", config});
    ASSERT_TRUE(shows("", {"foot: ~", "foot: ~", "kitty: htop"}));
    run_->terminal().type("o");
    ASSERT_TRUE(shows("o", {"foot: ~", "foot: ~", "kitty: htop"}));
    EXPECT_EQ(run_->terminal().screen_with_attributes().find("<b>"), std::string::npos);
    run_->terminal().press("Down");
    run_->terminal().press("S-DC");
    EXPECT_TRUE(says("closed foot: ~"));
    EXPECT_EQ(focus_requests(), std::vector<std::string>{"j/dispatch closewindow address:0x55001"});
}

TEST_F(PickerInTerminal, AnActionOnAWindowNoLongerListedIsSaidAndSendsNothing) {
    start();
    ASSERT_TRUE(shows("", ALL));
    std::vector<Window> without_htop = windows();
    without_htop.erase(without_htop.begin() + 1);
    sim::Behaviour listing = sim_->behaviour();
    listing.clients_json = clients_json(without_htop);
    sim_->set_behaviour(listing);
    run_->terminal().press("Down");
    ASSERT_TRUE(highlights(1));
    run_->terminal().press("S-DC");
    EXPECT_TRUE(says("cannot close kitty: htop: it is no longer listed"));
    EXPECT_TRUE(focus_requests().empty());
    // The rows are searched again after any action: they follow the list,
    // the highlight at the same place.
    std::vector<std::string> rest = ALL;
    rest.erase(rest.begin() + 1);
    EXPECT_TRUE(shows("", rest));
    EXPECT_TRUE(highlights(1));
}

// The parent of `pid`, from the fourth field of /proc/PID/stat (the name in
// parentheses before it is the picker's or a shell's, without a ')').
pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// Started from a key binding, the picker's own terminal is its parent (or,
// with a shell between them, an ancestor further up): its window is the one
// the picker is drawn in, never the one to switch to.
TEST_F(PickerInTerminal, ListsNoWindowOfItsOwnTerminal) {
    start();
    ASSERT_TRUE(shows("", ALL));
    const std::optional<pid_t> picker = run_->pid();
    ASSERT_TRUE(picker);
    const pid_t parent = parent_of(*picker);
    const pid_t grandparent = parent_of(parent);
    ASSERT_GT(grandparent, 1) << "the picker runs under a shell under tmux";
    std::vector<Window> listed = windows();
    listed.insert(listed.begin(), Window{"kitty", "tessaly-pick", parent});
    listed.push_back(Window{"foot", "the desk's terminal", grandparent});
    listed.push_back(Window{"kitty", "a picker beside", 5009999});
    sim::Behaviour listing = sim_->behaviour();
    listing.clients_json = clients_json(listed);
    sim_->set_behaviour(listing);
    run_->terminal().type("k");
    ASSERT_TRUE(shows("k", {"kitty: htop", "kitty: nvim notes.md", "mpv: film.mkv",
                            "firefox: Hyprland Wiki", "kitty: a picker beside"}));
    run_->terminal().press("BSpace");
    std::vector<std::string> rows = ALL;
    rows.push_back("kitty: a picker beside");
    EXPECT_TRUE(shows("", rows));
}

// The fixture's windows, served with the event socket: the rows follow the
// windows as they change, without a keystroke.
class LiveRows : public PickerInTerminal {
  protected:
    void SetUp() override {
        PickerInTerminal::SetUp();
        sim::SimulatorOptions options({}, sim_dir_ + "/requests.log");
        options.behaviour.clients_json = clients_json(windows());
        options.event_socket = true;
        sim_.reset();
        sim_.emplace(options);
        auto started = sim_->start();
        ASSERT_TRUE(started) << started.error();
    }

    ::testing::AssertionResult listening() {
        for (int i = 0; i < 1000 && sim_->event_listeners() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (sim_->event_listeners() == 0) {
            return ::testing::AssertionFailure() << "the picker never connected to the event socket";
        }
        return ::testing::AssertionSuccess();
    }

    std::size_t list_requests() const {
        std::size_t n = 0;
        for (const std::string& request : sim_->requests()) {
            n += request == "j/clients" ? 1 : 0;
        }
        return n;
    }
};

TEST_F(LiveRows, OpenedClosedAndRetitledWindowsShowWithoutAKeystroke) {
    start();
    ASSERT_TRUE(shows("", ALL));
    run_->terminal().press("Down");
    run_->terminal().press("Down");
    ASSERT_TRUE(highlights(2));  // kitty: nvim notes.md
    ASSERT_TRUE(listening());

    std::vector<Window> listed = windows();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        listed[i].address = "0x5500" + std::to_string(i);  // as served, wherever it stands
    }
    listed.insert(listed.begin(), Window{"foot", "opened meanwhile", 5004200, "0x77001"});
    EXPECT_EQ(sim_->change_windows(clients_json(listed)).size(), 1u);
    std::vector<std::string> rows = ALL;
    rows.insert(rows.begin(), "foot: opened meanwhile");
    EXPECT_TRUE(shows("", rows));
    EXPECT_TRUE(highlights(3)) << "the highlight stays on its window";

    listed.erase(listed.begin() + 2);  // kitty: htop closes
    sim_->change_windows(clients_json(listed));
    rows.erase(rows.begin() + 2);
    EXPECT_TRUE(shows("", rows));
    EXPECT_TRUE(highlights(2));

    listed[2].title = "nvim todo.md";  // the highlighted window's new title
    sim_->change_windows(clients_json(listed));
    rows[2] = "kitty: nvim todo.md";
    EXPECT_TRUE(shows("", rows));
    EXPECT_TRUE(highlights(2));

    // A typed text still narrows them, and a change keeps to the text.
    run_->terminal().type("foot");
    EXPECT_TRUE(shows("foot", {"foot: opened meanwhile"}));
    listed.push_back(Window{"foot", "another", 5004201, "0x77002"});
    sim_->change_windows(clients_json(listed));
    EXPECT_TRUE(shows("foot", {"foot: opened meanwhile", "foot: another"}));
}

TEST_F(LiveRows, ABurstOfEventsCostsASearchOrTwo) {
    start();
    ASSERT_TRUE(shows("", ALL));
    ASSERT_TRUE(listening());
    const std::size_t before = list_requests();
    for (int i = 0; i < 200; ++i) {
        sim_->emit_event("windowtitle>>55001");
    }
    // One search in flight at a time, at most one every 50 ms: well under
    // one per event however slowly the burst went out.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t searches = list_requests() - before;
    EXPECT_GE(searches, 1u);
    EXPECT_LE(searches, 12u);
    EXPECT_TRUE(shows("", ALL));
}

TEST(PickerCommandLine, HelpAndVersionOnStandardOutput) {
    // Runs without tmux, so standard output and standard error can be checked apart; in the
    // terminal tests the latter goes to the screen.
    const test::ProgramRun help = test::run_program(TESSALY_PICK_PATH, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: tessaly-pick")) << help.out;
    EXPECT_NE(help.out.find("exit status"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const test::ProgramRun version = test::run_program(TESSALY_PICK_PATH, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "tessaly-pick " TESSALY_PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(PickerCommandLine, AUsageErrorIsStatusTwoOnStandardError) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--no-such-option"}, {"--height", "0"}, {"--", "firefox"}}) {
        const test::ProgramRun run = test::run_program(TESSALY_PICK_PATH, args);
        // The first argument labels the failing case.
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("tessaly-pick: ")) << run.err;
    }
}

}  // namespace
}  // namespace tessaly::pick::testing_tmux
