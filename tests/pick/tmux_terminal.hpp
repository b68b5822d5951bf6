#pragma once
// A real terminal for a test: a tmux server on a private socket with one
// window of a fixed size, running one shell command. Keys go in through
// send-keys, the screen comes out through capture-pane, and the server is
// killed when the terminal goes out of scope, whatever the test did.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::pick::testing_tmux {

using Screen = std::vector<std::string>;  // the visible lines, trailing blanks removed

class TmuxTerminal {
  public:
    TmuxTerminal(const std::string& command, int columns, int lines);
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    bool started() const { return started_; }
    // Sends `text` as typed characters.
    void type(std::string_view text) const;
    // Sends one named key: "Enter", "Escape", "BSpace", "Up", "C-u", ...
    void press(std::string_view key) const;
    // Pastes `text` as a terminal does: bracketed when the program asked for
    // it, each line end sent as a carriage return.
    void paste(const std::string& text) const;
    void resize(int columns, int lines) const;

    Screen screen() const;
    // The screen with its attributes as escape sequences, one string.
    std::string screen_with_attributes() const;

    // Reads the screen until `wanted` holds or `deadline` passes, and returns
    // whether it held; `last` receives the last screen read.
    bool wait_for(const std::function<bool(const Screen&)>& wanted, Screen& last,
                  std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;

  private:
    std::string tmux(const std::vector<std::string>& args, int* status = nullptr) const;

    std::string socket_;       // the name after -L
    std::string socket_path_;  // where tmux put it
    bool started_ = false;
};

// The screen as one text, for failure messages.
std::string shown(const Screen& screen);

}  // namespace tessaly::pick::testing_tmux
