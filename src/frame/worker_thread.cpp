#include "frame/worker_thread.hpp"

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

}  // namespace tessaly::frame
