#pragma once
// One run of tessaly-pick in a real terminal, as a user starts it from a
// shell: a script in a fresh directory records the terminal's settings
// before and after, the picker's exit status and its standard output, and
// then keeps the window open so the screen can still be read. The picker's
// standard error stays on the terminal, as it would for a user.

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
    // A file that the script wrote: "stdout", "stty.before", "stty.after".
    std::string file(const std::string& name) const;

  private:
    std::string directory_;
    std::optional<TmuxTerminal> terminal_;
};

// `text` as one shell word.
std::string shell_quoted(const std::string& text);

}  // namespace tessaly::pick::testing_tmux
