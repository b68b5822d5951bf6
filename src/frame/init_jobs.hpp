#pragma once
// Init jobs started and not yet ended, so that a match worker can give one a
// moment to store its Config. A launcher calls init and, at once, get_matches
// for the text it opens with; without the wait that first search would find
// no Config yet, and the settings would be missing from exactly the rows the
// user sees first (an alt-tab order is for the first Enter).

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tessaly::frame {

// The longest a match worker waits for running init jobs. Reading a settings
// file takes well under a millisecond; a file system that hangs costs each
// search this much at most, and the search then uses the defaults.
inline constexpr std::chrono::milliseconds INIT_JOB_WAIT{200};

// Counts one init job from before its thread starts until its body has run,
// or has been dropped unrun.
class RunningInitJob {
  public:
    RunningInitJob() noexcept;
    RunningInitJob(RunningInitJob&& other) noexcept : counted_(other.counted_) {
        other.counted_ = false;
    }
    RunningInitJob(const RunningInitJob&) = delete;
    RunningInitJob& operator=(const RunningInitJob&) = delete;
    RunningInitJob& operator=(RunningInitJob&&) = delete;
    ~RunningInitJob();

  private:
    bool counted_ = true;
};

// Returns once no init job runs, or after INIT_JOB_WAIT.
void wait_for_init_jobs() noexcept;

}  // namespace tessaly::frame
