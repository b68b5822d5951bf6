#include "picker.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "keys.hpp"
#include "line_editor.hpp"
#include "screen.hpp"
#include "session.hpp"
#include "signals.hpp"

namespace tessaly::pick {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Rows older than this while a search runs get the pending marker.
constexpr milliseconds MARKER_AFTER{100};
// How long an escape byte waits for the rest of its sequence before it counts
// as the Esc key. Terminals send a whole sequence in one write.
constexpr milliseconds ESCAPE_WAIT{50};
// Polling a running search starts often and backs off, so a quick search is
// seen at once and a slow one costs no core.
constexpr milliseconds FIRST_POLL{1};
constexpr milliseconds LAST_POLL{8};

class Picker {
  public:
    Picker(const host::Host& host, int tty, int signals, unsigned max_height)
        : host_(host), tty_(tty), signals_(signals), max_height_(max_height) {}

    Choice run();

  private:
    void start_search();
    void poll_search();
    void read_terminal();
    void on_key(const Key& key);
    void on_signal(int signo);
    void choose();
    void finish_choice();
    void move(std::ptrdiff_t by);
    void measure();
    void reshape();
    void redraw();
    int wait_ms() const;
    void end(Choice::Kind kind, host::Row row = {}, int signal = 0) {
        done_ = Choice{kind, std::move(row), signal};
    }

    const host::Host& host_;
    const int tty_;
    const int signals_;
    const unsigned max_height_;
    Area area_;

    LineEditor editor_;
    KeyReader keys_;
    std::optional<Clock::time_point> escape_deadline_;

    std::string searched_;            // the text of the newest search
    std::optional<uint64_t> job_;     // the newest search, while it runs
    Clock::time_point stale_since_;   // when the rows shown stopped matching the text
    Clock::time_point next_poll_;
    milliseconds poll_pause_{FIRST_POLL};
    bool marker_shown_ = false;
    bool choose_when_ready_ = false;  // Enter came while the search for the text ran

    std::vector<host::Row> rows_;
    std::size_t current_ = 0;
    std::size_t top_ = 0;
    bool answered_ = false;

    bool dirty_ = true;
    std::optional<Choice> done_;
};

Choice Picker::run() {
    measure();
    if (!write_all(tty_, reserve(area_.height))) {
        return Choice{Choice::Kind::TerminalGone, {}, 0};
    }
    mark_drawn();
    set_interface_running(true);
    start_search();
    while (!done_) {
        if (dirty_) {
            redraw();
            if (done_) {
                break;
            }
        }
        pollfd watched[2] = {{tty_, POLLIN, 0}, {signals_, POLLIN, 0}};
        if (::poll(watched, 2, wait_ms()) < 0 && errno != EINTR) {
            end(Choice::Kind::TerminalGone);
            break;
        }
        if (watched[1].revents != 0) {
            while (int signo = next_signal(signals_)) {
                on_signal(signo);
            }
        }
        if (!done_ && watched[0].revents != 0) {
            read_terminal();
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
        if (editor_.text() != searched_) {
            start_search();
        } else if (job_ && Clock::now() >= next_poll_) {
            poll_search();
        }
        if (job_ && !marker_shown_ && Clock::now() - stale_since_ >= MARKER_AFTER) {
            marker_shown_ = true;
            dirty_ = true;
        }
    }
    set_interface_running(false);
    return *done_;
}

void Picker::start_search() {
    const auto now = Clock::now();
    if (!job_) {
        stale_since_ = now;
    }
    searched_ = editor_.text();
    job_ = host_.get_matches(searched_);
    poll_pause_ = FIRST_POLL;
    next_poll_ = now + poll_pause_;
}

void Picker::poll_search() {
    host::Poll poll = host_.poll(*job_);
    switch (poll.state) {
        case host::PollState::Pending:
            poll_pause_ = std::min(poll_pause_ * 2, LAST_POLL);
            next_poll_ = Clock::now() + poll_pause_;
            return;
        case host::PollState::Ready:
            rows_ = std::move(poll.rows);
            current_ = 0;
            top_ = 0;
            answered_ = true;
            break;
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

void Picker::read_terminal() {
    char buffer[4096];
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

void Picker::on_key(const Key& key) {
    if (choose_when_ready_ && key.action != Action::Leave) {
        return;  // chosen already; only leaving still counts
    }
    const auto page = static_cast<std::ptrdiff_t>(std::max(1, area_.height));
    switch (key.action) {
        case Action::Insert:
            editor_.insert(key.text);
            break;
        case Action::DeleteBack:
            editor_.delete_back();
            break;
        case Action::DeleteForward:
            editor_.delete_forward();
            break;
        case Action::Clear:
            editor_.clear();
            break;
        case Action::DeleteWord:
            editor_.delete_word();
            break;
        case Action::Left:
            editor_.left();
            break;
        case Action::Right:
            editor_.right();
            break;
        case Action::Home:
            editor_.home();
            break;
        case Action::End:
            editor_.end();
            break;
        case Action::Up:
            move(-1);
            break;
        case Action::Down:
            move(1);
            break;
        case Action::PageUp:
            move(-page);
            break;
        case Action::PageDown:
            move(page);
            break;
        case Action::Choose:
            choose();
            break;
        case Action::Leave:
            end(Choice::Kind::Left);
            break;
    }
    dirty_ = true;
}

void Picker::on_signal(int signo) {
    if (signo == SIGWINCH) {
        reshape();
    } else if (signo == SIGINT) {
        end(Choice::Kind::Left);
    } else {
        end(Choice::Kind::Signal, {}, signo);
    }
}

void Picker::choose() {
    // The rows on screen may be those of an older text; the choice is made
    // among the rows for the text as typed.
    if (job_ || editor_.text() != searched_) {
        choose_when_ready_ = true;
        return;
    }
    finish_choice();
}

void Picker::finish_choice() {
    if (rows_.empty()) {
        end(Choice::Kind::NoRows);
    } else {
        end(Choice::Kind::Row, rows_[current_]);
    }
}

void Picker::move(std::ptrdiff_t by) {
    if (rows_.empty()) {
        return;
    }
    const auto last = static_cast<std::ptrdiff_t>(rows_.size() - 1);
    current_ = static_cast<std::size_t>(std::clamp(static_cast<std::ptrdiff_t>(current_) + by,
                                                   std::ptrdiff_t{0}, last));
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
    std::string out(ERASE);
    out += reserve(area_.height);
    if (!write_all(tty_, out)) {
        end(Choice::Kind::TerminalGone);
    }
    dirty_ = true;
}

void Picker::redraw() {
    top_ = scroll(top_, current_, rows_.size(), area_.height);
    View view;
    view.text = editor_.text();
    view.cursor = editor_.cursor();
    view.rows = &rows_;
    view.current = current_;
    view.top = top_;
    view.searching = marker_shown_;
    view.answered = answered_;
    if (!write_all(tty_, draw(view, area_))) {
        end(Choice::Kind::TerminalGone);
    }
    dirty_ = false;
}

int Picker::wait_ms() const {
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
    }
    if (!wake) {
        return -1;  // nothing to do until a key or a signal
    }
    const auto left = std::chrono::ceil<milliseconds>(*wake - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

}  // namespace

Choice run_picker(const host::Host& host, int tty, int signals, unsigned max_height) {
    return Picker(host, tty, signals, max_height).run();
}

}  // namespace tessaly::pick
