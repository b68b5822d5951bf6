#pragma once
// The picker's state between two drawings, shared by the files that make
// up its loop: picker.cpp (the loop, the searches, the drawing and the
// terminal's changes) and picker_keys.cpp (what each key does).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host.hpp"
#include "keys.hpp"
#include "line_editor.hpp"
#include "picker.hpp"
#include "screen.hpp"
#include "compositor_events.hpp"
#include "search_pace.hpp"
#include "window_action.hpp"

namespace tessaly::pick::detail {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Rows older than this while a search runs get the pending marker; the
// first drawing waits this long at most for the first rows.
constexpr milliseconds MARKER_AFTER{100};
// How long an escape byte waits for the rest of its sequence before it counts
// as the Esc key. Terminals send a whole sequence in one write.
constexpr milliseconds ESCAPE_WAIT{50};
// The longest sleep while a wake-up is due, so the clock is read again now and then.
constexpr milliseconds LONGEST_WAIT{1000};
// Searches for the same text because the windows changed start at most this
// often, one at a time: a burst of changes costs one search, not one each.
constexpr milliseconds REFRESH_EVERY{50};

class Picker {
  public:
    Picker(const host::Host& host, int tty, int signals, const PickerSetup& setup)
        : host_(host), tty_(tty), signals_(signals), max_height_(setup.max_height),
          left_out_pids_(setup.left_out_pids), pace_(setup.wait) {
        editor_.insert(setup.query);
    }

    Choice run();

  private:
    void start_search();
    void poll_search();
    void place_highlight(const std::optional<host::Row>& was);
    void act(WindowAction action);
    void read_terminal();
    void on_key(const Key& key);
    void on_signal(int signo);
    void suspend();
    void resume();
    void choose();
    void finish_choice();
    void move(std::ptrdiff_t by);
    void measure();
    void reshape();
    void redraw();
    View view() const;
    std::optional<Clock::time_point> next_wake() const;
    bool refresh_due(Clock::time_point now) const {
        return refresh_wanted_ && !job_ && now >= last_refresh_ + REFRESH_EVERY;
    }
    bool wait();
    void end(Choice::Kind kind, host::Row row = {}, int signal = 0) {
        done_ = Choice{kind, std::move(row), signal};
    }

    const host::Host& host_;
    const int tty_;
    const int signals_;
    const unsigned max_height_;
    const std::vector<std::uint32_t> left_out_pids_;
    Area area_;

    LineEditor editor_;
    KeyReader keys_;
    CompositorEvents events_;              // the windows' changes, while the socket is there
    std::optional<Clock::time_point> escape_deadline_;

    std::uint64_t searched_revision_ = 0;  // the text of the newest search
    std::uint64_t shown_revision_ = 0;     // the text of the rows shown
    std::string searched_text_;            // the newest search's text
    std::string shown_text_;               // the text the rows shown answer
    std::optional<uint64_t> job_;          // the newest search, while it runs
    bool refresh_wanted_ = false;          // the windows changed since the newest search
    Clock::time_point last_refresh_{};     // when the latest search for a change started
    SearchPace pace_;
    Clock::time_point stale_since_;        // when the rows shown stopped matching the text
    Clock::time_point next_poll_;
    bool marker_shown_ = false;
    bool choose_when_ready_ = false;       // Enter came while the search for the text ran
    bool focusing_ = false;                // the chosen row is being handed over

    host::KeptRows rows_;
    host::KeptRows retired_;               // the rows replaced, until the new ones are drawn
    int icon_columns_ = 0;
    std::size_t current_ = 0;
    std::size_t top_ = 0;
    bool answered_ = false;
    std::string words_;                    // the plugin's latest message
    std::string action_words_;             // what the latest action on a window came to,
                                           // shown instead until the next key

    bool drawn_ = false;                   // the interface's lines are on the terminal
    bool dirty_ = true;
    std::optional<Choice> done_;
};

}  // namespace tessaly::pick::detail
