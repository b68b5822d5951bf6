#pragma once
// Which process a value was made in, among a process and the children it
// forks. A child starts as a copy of its parent's memory with only the thread
// that forked: thread handles, holder counts and descriptors it copied belong
// to the parent's work, and the child must leave them as they are.

#include <sys/types.h>

#include <cstdint>

namespace tessaly {

class ProcessMark {
  public:
    // The calling process.
    static ProcessMark here() noexcept;

    bool is_here() const noexcept { return *this == here(); }
    bool operator==(const ProcessMark&) const = default;

  private:
    // Forks this process descends from since the library was loaded, and its
    // pid: the count tells a child whose pid once was an ancestor's, the pid
    // a child made by a fork that skips the fork handlers.
    std::uint64_t forks_ = 0;
    pid_t pid_ = 0;
};

}  // namespace tessaly
