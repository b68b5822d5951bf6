#pragma once
// What a loaded plugin writes to standard error while the host waits for it.
// The entry points carry no error, so a search that could not reach the
// compositor looks like one that found nothing; the plugin's only word on it
// is its message on standard error, which the host reads to tell the two apart.

#include <string>
#include <string_view>

namespace tessaly::host {

// From construction to `finish`, standard error goes to an anonymous file.
// `finish` puts standard error back, copies what was written to it, and
// answers that text. A capture that cannot be set up captures nothing and
// leaves standard error alone.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string finish();

  private:
    int saved_ = -1;
    int file_ = -1;
};

// Whether the plugin's words during a search say more than that windows were
// left out of the list: a search that found nothing and said so had no list
// to search. The line about windows the list could not hold ("A window
// without a usable \"title\" was left out of the hypr socket's list; ...")
// comes with a list that was read, and says nothing about its rows.
bool says_search_failed(std::string_view words);

// Whether the plugin's words during a choice say that the focus failed. The
// note that the chosen window is gone and the compositor picks one of its
// process's windows ("The chosen window is gone and none of process 50's 2
// windows shows its text; focusing pid:50, whichever of them the compositor
// picks") comes with a focus that was sent, and says nothing of its answer.
bool says_focus_failed(std::string_view words);

}  // namespace tessaly::host
