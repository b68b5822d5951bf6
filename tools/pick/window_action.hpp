#pragma once
// What the picker does to a row's window besides focusing it: close it, or
// bring it to the workspace the user is on. The plugin has no entry point
// for either, so the picker asks the compositor itself, through the
// plugin's compositor client: the window is found again in a fresh window
// list as the plugin's selection finds it (its process, and which of that
// process's windows with the row's text), the classic dispatch is sent, and
// a compositor configured in Lua that refuses it gets the Lua form once, as
// the plugin's focus does. Done only when the compositor answers "ok".
// Writes nothing to standard error; every failure is in the answer's words.

#include <string>

#include "core/result.hpp"
#include "row.hpp"

namespace tessaly::pick {

enum class WindowAction {
    Close,     // closewindow
    BringHere, // movetoworkspace, to the active workspace
};

// The words for the status line, when the compositor confirmed: "closed
// kitty: htop", "brought kitty: htop to workspace 2".
std::string done_words(WindowAction action, const host::Row& row, const std::string& workspace);

// Runs `action` on `row`'s window within one exchange bound (5 s). Answers
// the workspace it went to (BringHere) or nothing (Close); a failure answers
// the status line's words ("cannot close kitty: htop: ...").
Result<std::string, std::string> act_on_window(WindowAction action, const host::Row& row);

}  // namespace tessaly::pick
