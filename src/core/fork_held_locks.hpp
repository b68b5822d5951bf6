#pragma once
// Locks that a forked child must never find held. A child has only the thread
// that forked; a lock some other thread held at that moment would stay held
// in the child for ever. Each registered lock is taken by the forking thread
// just before the fork and let go on both sides just after, so the child's
// copy is always free. Only leaf locks belong here (held briefly, with no
// other lock and no allocation under them), so taking them all cannot wait
// for long or deadlock.

#include <mutex>

namespace tessaly {

// From the lock's construction to its destruction; a few locks at most.
void hold_across_fork(std::mutex& lock) noexcept;
void stop_holding_across_fork(std::mutex& lock) noexcept;

}  // namespace tessaly
