#pragma once
// A one-way signal from whoever wants a piece of work to the thread doing it:
// once raised, the work is unwanted and waits that watch the signal end early.
//
// The signal belongs to the process that made it. A forked child holds a copy
// that shares the parent's descriptor, and waking that descriptor would end
// the parent's wait: in any other process, raising only sets the copy's own
// flag, and the copy offers no descriptor.

#include <atomic>

#include "core/process_mark.hpp"

namespace tessaly {

class CancelSignal {
  public:
    CancelSignal() = default;
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    // From any thread, any number of times; the signal stays raised.
    void raise() noexcept;
    bool raised() const noexcept;

    // A descriptor that is readable from the moment the signal is raised, for
    // poll() beside the descriptor being waited on. Made on first use, by the
    // waiting thread, so work that never waits costs no descriptor; -1 when
    // none can be made (or in a process other than the signal's), and a
    // waiter then looks at raised() now and then.
    int wake_descriptor() const noexcept;

  private:
    const ProcessMark made_in_ = ProcessMark::here();
    std::atomic<bool> raised_{false};
    mutable std::atomic<int> wake_fd_{-1};
};

}  // namespace tessaly
