#pragma once
// One run of tessaly-pick in a real terminal, as a user starts it from a
// shell: a script in a fresh directory records the terminal's settings
// before and after, the picker's exit status and its standard output, and
// then keeps the window open so the screen can still be read. The picker's
// standard error stays on the terminal, as it would for a user.
//
// By default the picker runs as a terminal emulator starts a command (no
// job control: nothing could continue it after a stop, so the kernel leaves
// it running). With `job_control` it runs as an interactive shell runs it,
// in the foreground as a job of its own; when it stops, the script records
// the settings in "stty.stopped", writes "stopped" and continues it with
// `fg` once the test calls resume().

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tmux_terminal.hpp"

namespace tessaly::pick::testing_tmux {

struct RunSetup {
    std::vector<std::string> args;  // after the program name
    std::string signature;          // HYPRLAND_INSTANCE_SIGNATURE for the picker
    int columns = 100;
    int lines = 30;
    std::string pipe_to;       // a shell command that takes the picker's standard output
    bool job_control = false;
};

class PickerRun {
  public:
    explicit PickerRun(const RunSetup& setup);
    ~PickerRun();
    PickerRun(const PickerRun&) = delete;
    PickerRun& operator=(const PickerRun&) = delete;

    const TmuxTerminal& terminal() const { return *terminal_; }
    const std::string& directory() const { return directory_; }

    // The picker's process id, once the script has started it.
    std::optional<pid_t> pid(std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    // The exit status as the shell saw it, once the picker has ended and the
    // settings after it are recorded; absent while it still runs.
    std::optional<int> status() const;
    std::optional<int> wait_for_status(
        std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    // A file that the script wrote: "stdout", "stty.before", "stty.after",
    // "stty.stopped".
    std::string file(const std::string& name) const;
    // With job control: whether the picker is stopped (waiting up to `deadline`).
    bool wait_until_stopped(std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    // With job control: continues the stopped picker in the foreground.
    void resume() const;

  private:
    std::string directory_;
    std::optional<TmuxTerminal> terminal_;
};

// `text` as one shell word.
std::string shell_quoted(const std::string& text);

}  // namespace tessaly::pick::testing_tmux
