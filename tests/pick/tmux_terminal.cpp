/*
 * Drives a terminal by running the tmux program as a child process for each operation and reading
 * what it prints. The constructor starts a detached session named "pick" on a socket name of its
 * own, and the later commands find that session through the same name. Input methods discard
 * tmux's output, while the screen methods return it, with `lines_of` cutting the plain capture
 * into trimmed lines. Since `run` waits for the child to exit, commands from one caller reach the
 * server in call order. What the program inside then draws arrives in its own time, which is why
 * `wait_for` polls.
 */
#include "tmux_terminal.hpp"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

extern char** environ;

namespace tessaly::pick::testing_tmux {
namespace {

// Runs `argv` and returns what it printed on standard output.
std::string run(const std::vector<std::string>& argv, int* status) {
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order added: standard output must become the pipe
    // before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> args;
    // These pointers borrow from `argv`, which must stay unchanged until the spawn returns.
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // Read returns 0 only when no write end is open, so the parent closes its own copy first.
    // Draining before `waitpid` keeps a child with much output from blocking on a full pipe.
    while (spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int wstatus = -1;
    if (spawned == 0) {
        ::waitpid(pid, &wstatus, 0);
    }
    // A failed spawn or a child ended by a signal reports -1, distinct from any exit code.
    if (status != nullptr) {
        *status = spawned == 0 && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    return text;
}

// The process id separates test processes running at once, and the counter separates terminals
// within one process.
std::string fresh_socket_name() {
    static std::atomic<int> counter{0};
    return "tessaly-pick-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// For example, "ab  \n\nc\n\n" gives {"ab", "", "c"}.
Screen lines_of(const std::string& text) {
    Screen lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // Only blank lines at the end go; inner ones stay, so an index in the result is still the row
    // on the screen.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

}  // namespace

TmuxTerminal::TmuxTerminal(const std::string& command, int columns, int lines)
    : socket_(fresh_socket_name()) {
    // Starts as a failure because `run` leaves it untouched when no pipe can be made.
    int status = -1;
    tmux({"new-session", "-d", "-s", "pick", "-x", std::to_string(columns), "-y",
          std::to_string(lines), command},
         &status);
    started_ = status == 0;
    if (started_) {
        // Asks the server for the path, since -L gives only a name. The printed newline must go or
        // `unlink` would miss the file.
        socket_path_ = tmux({"display-message", "-p", "#{socket_path}"});
        while (!socket_path_.empty() && socket_path_.back() == '\n') {
            socket_path_.pop_back();
        }
    }
}

TmuxTerminal::~TmuxTerminal() {
    tmux({"kill-server"});
    // The server leaves its socket file behind.
    if (!socket_path_.empty()) {
        ::unlink(socket_path_.c_str());
    }
}

std::string TmuxTerminal::tmux(const std::vector<std::string>& args, int* status) const {
    // -f /dev/null keeps the user's own tmux configuration from changing how the test terminal
    // behaves.
    std::vector<std::string> argv = {TESSALY_TMUX_PATH, "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, status);
}

void TmuxTerminal::type(std::string_view text) const {
    // With -l tmux takes the text literally: "Enter" types five letters here but presses the key
    // in `press`.
    tmux({"send-keys", "-t", "pick", "-l", std::string(text)});
}

void TmuxTerminal::press(std::string_view key) const {
    tmux({"send-keys", "-t", "pick", std::string(key)});
}

void TmuxTerminal::paste(const std::string& text) const {
    // `mkstemp` writes the chosen name over the X's, so this must be a writable array.
    char path[] = "/tmp/tessaly-pick-paste-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        return;
    }
    // A write may take only part of the text, so each pass resumes at `done`.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    tmux({"load-buffer", "-b", "pasted", path});
    ::unlink(path);
    tmux({"paste-buffer", "-p", "-d", "-b", "pasted", "-t", "pick"});
}

void TmuxTerminal::resize(int columns, int lines) const {
    tmux({"resize-window", "-t", "pick", "-x", std::to_string(columns), "-y",
          std::to_string(lines)});
}

Screen TmuxTerminal::screen() const {
    return lines_of(tmux({"capture-pane", "-p", "-t", "pick"}));
}

std::string TmuxTerminal::screen_with_attributes() const {
    return tmux({"capture-pane", "-p", "-e", "-t", "pick"});
}

// The screen is read and judged before the time is checked, so even a zero deadline gets one look,
// and `last` is the screen the result rests on.
bool TmuxTerminal::wait_for(const std::function<bool(const Screen&)>& wanted, Screen& last,
                            std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        last = screen();
        if (wanted(last)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string shown(const Screen& screen) {
    std::string text = "\n--- screen ---\n";
    for (const std::string& line : screen) {
        text += line + "\n";
    }
    return text + "--------------";
}

}  // namespace tessaly::pick::testing_tmux
