#include "core/process_mark.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace tessaly {

namespace {

constinit std::atomic<std::uint64_t> forks{0};

void count_fork_in_child() noexcept {
    forks.fetch_add(1, std::memory_order_relaxed);
}

// Registered as the library loads. Should it fail, the pid still tells a
// child from its parent.
[[maybe_unused]] const int registered = ::pthread_atfork(nullptr, nullptr, &count_fork_in_child);

}  // namespace

ProcessMark ProcessMark::here() noexcept {
    ProcessMark mark;
    mark.forks_ = forks.load(std::memory_order_relaxed);
    mark.pid_ = ::getpid();
    return mark;
}

}  // namespace tessaly
