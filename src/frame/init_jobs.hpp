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

// The longest the searches wait for an init job, counted from the first
// search that finds it running. Reading a settings file takes well under a
// millisecond; a file system that hangs costs that first search this much at
// most (and any search that starts meanwhile what is left of it), and every
// later search nothing: they all use the defaults until the job ends.
inline constexpr std::chrono::milliseconds INIT_JOB_WAIT{200};

// Counts one init job from before its thread starts until its body has run,
// or has been dropped unrun. Each new one gives the searches a wait of their
// own for it.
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

// Returns once no init job runs, or once INIT_JOB_WAIT has passed since the
// first call that found the latest init job running.
void wait_for_init_jobs() noexcept;

}  // namespace tessaly::frame
