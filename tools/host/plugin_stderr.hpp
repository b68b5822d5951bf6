#pragma once
// What a loaded plugin writes to standard error while the host waits for it.
// The entry points carry no error, so a search that could not reach the
// compositor looks like one that found nothing; the plugin's only word on it
// is its message on standard error, which the host reads to tell the two apart.

#include <string>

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

}  // namespace tessaly::host
