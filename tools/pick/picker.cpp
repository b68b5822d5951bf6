#include "picker.hpp"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "own_terminal.hpp"
#include "picker_state.hpp"
#include "plugin_words.hpp"
#include "signals.hpp"
#include "terminal.hpp"

namespace tessaly::pick {
namespace detail {

Choice Picker::run() {
    set_interface_running(true);
    start_search();  // first: it runs while the terminal is measured
    events_.open();
    measure();
    while (!done_) {
        if (dirty_ && (drawn_ || answered_ || marker_shown_)) {
            redraw();
            if (done_) {
                break;
            }
        }
        if (!wait()) {
            end(Choice::Kind::TerminalGone);
            break;
        }
        const auto now = Clock::now();
        if (!done_ && escape_deadline_ && now >= *escape_deadline_) {
            escape_deadline_.reset();
            for (const Key& key : keys_.expire()) {
                on_key(key);
            }
        }
        if (done_) {
            break;
        }
        if (editor_.revision() != searched_revision_ || refresh_due(Clock::now())) {
            start_search();
        } else if (job_ && Clock::now() >= next_poll_) {
            poll_search();
        }
        if (job_ && !marker_shown_ && Clock::now() - stale_since_ >= MARKER_AFTER) {
            marker_shown_ = true;
            dirty_ = true;
        }
    }
    if (done_->kind == Choice::Kind::Row && drawn_) {
        focusing_ = true;
        redraw();
    }
    set_interface_running(false);
    return *done_;
}

// Sleeps until a key, a signal or the next thing due; false when the
// terminal stopped answering.
bool Picker::wait() {
    pollfd watched[3] = {{tty_, POLLIN, 0}, {signals_, POLLIN, 0}, {events_.fd(), POLLIN, 0}};
    timespec timeout{};
    const timespec* bound = nullptr;
    if (const auto wake = next_wake()) {
        const auto now = Clock::now();
        const auto left = std::clamp<Clock::duration>(*wake - now, Clock::duration::zero(),
                                                      LONGEST_WAIT);
        if (left == Clock::duration::zero() && job_ && pace_.yields(now)) {
            ::sched_yield();  // the worker may be waiting for this very core
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        timeout.tv_sec = seconds.count();
        timeout.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count();
        bound = &timeout;
    }
    if (::ppoll(watched, 3, bound, nullptr) < 0 && errno != EINTR) {
        return false;
    }
    if (watched[2].revents != 0 && events_.read_changes()) {
        refresh_wanted_ = true;  // searched again once due (REFRESH_EVERY)
    }
    if (watched[1].revents != 0) {
        while (int signo = next_signal(signals_)) {
            on_signal(signo);
        }
    }
    if (!done_ && watched[0].revents != 0) {
        read_terminal();
    }
    return true;
}

std::optional<Clock::time_point> Picker::next_wake() const {
    std::optional<Clock::time_point> wake = escape_deadline_;
    auto sooner = [&wake](Clock::time_point t) {
        if (!wake || t < *wake) {
            wake = t;
        }
    };
    if (job_) {
        sooner(next_poll_);
        if (!marker_shown_) {
            sooner(stale_since_ + MARKER_AFTER);
        }
    } else if (refresh_wanted_) {
        sooner(last_refresh_ + REFRESH_EVERY);
    }
    return wake;  // none: nothing to do until a key or a signal
}

void Picker::start_search() {
    const auto now = Clock::now();
    if (!job_) {
        stale_since_ = now;
    }
    if (refresh_wanted_ || editor_.revision() == searched_revision_) {
        // This search sees every change so far, whatever started it.
        refresh_wanted_ = false;
        last_refresh_ = now;
    }
    searched_revision_ = editor_.revision();
    searched_text_ = editor_.text();
    job_ = host_.get_matches(editor_.text());
    next_poll_ = pace_.started(now);
}

void Picker::poll_search() {
    host::KeptPoll poll = host_.poll_kept(*job_);
    switch (poll.state) {
        case host::PollState::Pending:
            next_poll_ = pace_.pending(Clock::now());
            return;
        case host::PollState::Ready: {
            // New rows for the same text stand for windows that changed: the
            // highlight stays on its window. For a new text it starts over.
            std::optional<host::Row> was;
            if (searched_revision_ == shown_revision_ && current_ < rows_.size()) {
                was = rows_[current_].copy();
            }
            poll.rows.leave_out([this](const host::RowView& row) {
                return is_ancestors_window(row, left_out_pids_);
            });
            // The rows replaced go once the new ones are on screen.
            retired_ = std::exchange(rows_, std::move(poll.rows));
            shown_revision_ = searched_revision_;
            shown_text_ = searched_text_;
            icon_columns_ = icon_width(rows_.rows());
            place_highlight(was);
            answered_ = true;
            // What the plugin said while it searched; an answer it said
            // nothing about clears the line.
            words_ = newest_words().value_or("");
            break;
        }
        case host::PollState::Cancelled:
            // Only the newest search is polled, so this is a search the plugin
            // dropped: the rows shown stay.
            break;
    }
    job_.reset();
    marker_shown_ = false;
    dirty_ = true;
    if (choose_when_ready_) {
        finish_choice();
    }
}

// On the row of the window `was` stands for (its id and text, else its id
// alone), or, when that window is gone, at the same place among the rows;
// on the first row when nothing was highlighted.
void Picker::place_highlight(const std::optional<host::Row>& was) {
    if (!was) {
        current_ = 0;
        top_ = 0;
        return;
    }
    std::optional<std::size_t> same_id;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id != was->id) {
            continue;
        }
        if (rows_[i].description == was->description) {
            current_ = i;
            return;
        }
        same_id = same_id.value_or(i);
    }
    current_ = same_id.value_or(rows_.empty() ? 0 : std::min(current_, rows_.size() - 1));
}

void Picker::read_terminal() {
    char buffer[65536];
    const ssize_t n = ::read(tty_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (n <= 0) {
        end(Choice::Kind::TerminalGone);
        return;
    }
    for (const Key& key : keys_.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        on_key(key);
        if (done_) {
            return;
        }
    }
    escape_deadline_.reset();
    if (keys_.holds_partial()) {
        escape_deadline_ = Clock::now() + ESCAPE_WAIT;
    }
}

void Picker::on_signal(int signo) {
    if (signo == SIGWINCH) {
        reshape();
    } else if (signo == SIGTSTP) {
        suspend();
    } else if (signo == SIGCONT) {
        resume();
    } else if (signo == SIGINT) {
        end(Choice::Kind::Left);
    } else {
        end(Choice::Kind::Signal, {}, signo);
    }
}

// The terminal is the shell's while the process is stopped.
void Picker::suspend() {
    give_back_terminal();
    drawn_ = false;
    stop_process();
    resume();
}

// Continued, after a stop of its own or of someone else's: whoever ran
// meanwhile may have changed the settings and written below the prompt, so
// the interface takes the terminal again and is drawn anew where the cursor is.
void Picker::resume() {
    if (!retake_terminal()) {
        end(Choice::Kind::TerminalGone);
        return;
    }
    if (drawn_ && !write_all(tty_, ERASE)) {
        end(Choice::Kind::TerminalGone);
        return;
    }
    drawn_ = false;
    measure();
    dirty_ = true;
}

void Picker::measure() {
    winsize size{};
    int lines = 24;
    int columns = 80;
    if (::ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        lines = size.ws_row;
        columns = size.ws_col;
    }
    area_.height = std::max(0, std::min(static_cast<int>(max_height_), lines - 1));
    area_.columns = columns;
}

void Picker::reshape() {
    measure();
    if (drawn_) {
        std::string out(ERASE);
        out += reserve(area_.height);
        if (!write_all(tty_, out)) {
            end(Choice::Kind::TerminalGone);
        }
    }
    dirty_ = true;
}

View Picker::view() const {
    View view;
    view.text = editor_.text();
    view.cursor = editor_.cursor();
    view.rows = rows_.rows();
    view.searched = shown_text_;
    view.current = current_;
    view.top = top_;
    view.searching = marker_shown_ || focusing_;
    view.answered = answered_;
    view.words = action_words_.empty() ? std::string_view(words_) : std::string_view(action_words_);
    view.icon_columns = icon_columns_;
    return view;
}

void Picker::redraw() {
    View shown = view();
    top_ = scroll(top_, current_, rows_.size(), row_lines(shown, area_));
    shown.top = top_;
    // The first drawing makes its room in the same write, so the interface
    // appears at once.
    std::string out = drawn_ ? std::string() : reserve(area_.height);
    out += draw(shown, area_);
    if (!write_all(tty_, out)) {
        end(Choice::Kind::TerminalGone);
    }
    if (!drawn_) {
        drawn_ = true;
        mark_drawn();
    }
    dirty_ = false;
    retired_.release();  // their drawing is gone from the screen
}

}  // namespace detail

Choice run_picker(const host::Host& host, int tty, int signals, const PickerSetup& setup) {
    return detail::Picker(host, tty, signals, setup).run();
}

}  // namespace tessaly::pick
