/*
 * Ends a pthread by joining or detaching it. Each path clears the flag before its pthread call, so
 * a handle is spent once whatever that call returns, and the destructor's later detach finds
 * nothing to do.
 */
#include "frame/worker_thread.hpp"

#include <time.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/fatal.hpp"

namespace tessaly::frame {

void WorkerThread::cannot_start(const char* what, int error) {
    fatal(std::string("cannot start ") + what + ": " + std::generic_category().message(error));
}

int WorkerThread::join() noexcept {
    if (!joinable_) {
        return EINVAL;
    }
    joinable_ = false;
    return ::pthread_join(thread_, nullptr);
}

void WorkerThread::detach() noexcept {
    if (joinable_) {
        joinable_ = false;
        // A handle that cannot be detached names no thread of this process:
        // there is nothing left to release.
        (void)::pthread_detach(thread_);
    }
}

void WorkerThread::join_within(std::chrono::milliseconds most) noexcept {
    if (!joinable_) {
        return;
    }
    joinable_ = false;
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    // The deadline is absolute, and tv_nsec must stay below one billion or the timed join is
    // refused. At 990000000 ns, a wait of 20 ms gives 1010000000: one second carried, 10000000
    // left.
    const auto ns = until.tv_nsec + std::chrono::nanoseconds(most).count();
    until.tv_sec += static_cast<time_t>(ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    if (::pthread_timedjoin_np(thread_, nullptr, &until) != 0) {
        (void)::pthread_detach(thread_);
    }
}

}  // namespace tessaly::frame
